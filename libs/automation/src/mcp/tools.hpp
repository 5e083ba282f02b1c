#pragma once
// The tool handlers. Each takes the arguments as read against its record (see mcp_records.hpp)
// and returns a tool result; expected failures are tool errors, never exceptions.

#include "automation/mcp_server.hpp"

#include <nlohmann/json_fwd.hpp>

namespace automation {

#define SORVANTA_MCP_TOOL(name)                                                                    \
  nlohmann::json name(const McpServer &server, const nlohmann::json &args,                         \
                      const RequestContext &context)

SORVANTA_MCP_TOOL(tool_session_list);
SORVANTA_MCP_TOOL(tool_doc_open);
SORVANTA_MCP_TOOL(tool_doc_place);
SORVANTA_MCP_TOOL(tool_doc_export_layers);
SORVANTA_MCP_TOOL(tool_doc_export_data_sets);
SORVANTA_MCP_TOOL(tool_doc_import_data_sets);
SORVANTA_MCP_TOOL(tool_doc_new);
SORVANTA_MCP_TOOL(tool_doc_save);
SORVANTA_MCP_TOOL(tool_doc_export);
SORVANTA_MCP_TOOL(tool_doc_inspect);
SORVANTA_MCP_TOOL(tool_render_preview);
SORVANTA_MCP_TOOL(tool_doc_select);
SORVANTA_MCP_TOOL(tool_doc_close);
SORVANTA_MCP_TOOL(tool_command_list);
SORVANTA_MCP_TOOL(tool_command_run);
SORVANTA_MCP_TOOL(tool_jobs_list);
SORVANTA_MCP_TOOL(tool_jobs_cancel);
SORVANTA_MCP_TOOL(tool_command_batch);
SORVANTA_MCP_TOOL(tool_ui_inspect);
SORVANTA_MCP_TOOL(tool_ui_screenshot);
SORVANTA_MCP_TOOL(tool_ui_pointer);
SORVANTA_MCP_TOOL(tool_ui_menu_invoke);
SORVANTA_MCP_TOOL(tool_ui_set);
SORVANTA_MCP_TOOL(tool_control_call);

#undef SORVANTA_MCP_TOOL

// The one road by which a tool runs an engine command: the headless session or "engine.execute"
// over the bridge. The caller has applied the allow-list where one applies.
nlohmann::json run_command_on_backend(const McpServer &server, const std::string &id,
                                      const nlohmann::json &params, bool wait);

} // namespace automation
