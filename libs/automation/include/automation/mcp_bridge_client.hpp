#pragma once
// The MCP server's bridge to a running editor: the bridge client of bridge_client.hpp (one
// authenticated loopback connection to the editor's control server, opened on first use) behind
// the McpBridge interface. Reads go as bridge_send_flagged, everything else as bridge_send.

#include "automation/mcp_bridge.hpp"

#include <memory>
#include <string>

namespace automation {

std::shared_ptr<McpBridge> new_loopback_bridge(std::string address, std::string token);

} // namespace automation
