#pragma once
// The refusal of a tool that drives the live editor window when the server runs headless.

#include "automation/mcp_tool_result.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string_view>

namespace automation {

inline nlohmann::json gui_only(std::string_view tool) {
  return tool_error(fmt::format(
      "`{}` drives the live GUI and needs bridge mode: start the app with `lumivandre --control "
      "<port> --control-token-file <path>`, then run `lumivandre-cli mcp --bridge "
      "127.0.0.1:<port> --control-token-file <path>`",
      tool));
}

} // namespace automation
