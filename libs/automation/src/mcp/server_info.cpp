/*
 * Supplies the fixed JSON and text with which the server introduces itself to a client.
 */
#include "mcp/server_info.hpp"

#include <nlohmann/json.hpp>

namespace automation {

nlohmann::json server_capabilities() {
  // In MCP an empty object announces the capability without optional features such as listChanged.
  return nlohmann::json{{"resources", nlohmann::json::object()},
                        {"tools", nlohmann::json::object()}};
}

nlohmann::json server_identity() {
  return nlohmann::json{{"name", "Sorvanta"}, {"version", "0.10.0"}};
}

std::string_view server_instructions() {
  // The view refers to a string literal, so it stays valid for the whole run of the program.
  return "Lumivandre image editor. Start with doc_new/doc_open, discover ids and parameter docs "
         "with command_list, edit with command_run or command_batch (one history step per "
         "command). Inspect with doc_inspect and render_preview; doc_save writes native .velmar "
         "or exports by extension. File paths are relative to the read/write roots granted at "
         "launch. ui_inspect/ui_screenshot and other ui_* tools require bridge mode. Read "
         "lumivandre://document and lumivandre://commands for live JSON state.";
}

} // namespace automation
