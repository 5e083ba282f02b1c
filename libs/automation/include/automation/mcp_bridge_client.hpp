#pragma once
// The MCP server's bridge to a running editor: one connection to the editor's control server on
// the loopback interface, opened and authenticated with the control token on first use, carrying
// one request at a time ({"id", "method", "params"} lines, replies {"id", "ok", "result"} or
// {"error", "id", "ok"}). Requests are at most 1,048,576 bytes, replies 8,388,608; a reply that
// takes longer than two minutes is a timeout. A request that changes something is never sent
// twice; a read is sent once more on a fresh connection after a lost one.

#include "automation/mcp_bridge.hpp"

#include <memory>
#include <string>

namespace automation {

std::shared_ptr<McpBridge> new_loopback_bridge(std::string address, std::string token);

} // namespace automation
