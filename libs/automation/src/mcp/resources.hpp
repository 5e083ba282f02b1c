#pragma once
// The two read-only resources: "lumivandre://document" (what doc_inspect answers for the active
// document) and "lumivandre://commands" (what command_list answers without arguments). A read
// runs that tool's handler afresh; a tool error becomes the JSON-RPC error -32603 with its
// text, an unknown URI -32002 "unknown resource `{}`".

#include "automation/mcp_server.hpp"

namespace automation {

nlohmann::json list_resources();
[[nodiscard]] RpcResult read_resource(const McpServer &server, const nlohmann::json &params,
                                      const RequestContext &context);

} // namespace automation
