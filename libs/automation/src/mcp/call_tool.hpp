#pragma once
// "tools/call": unknown argument names and the early checks of command_batch and (headless)
// command_run are JSON-RPC errors -32602; an unknown tool is "tool not found"; arguments that do
// not read as the tool's record become the tool error "failed to deserialize parameters: {}";
// everything else is the tool's own result.

#include "automation/mcp_server.hpp"

namespace automation {

[[nodiscard]] RpcResult call_tool(const McpServer &server, const nlohmann::json &params,
                                  const RequestContext &context);

} // namespace automation
