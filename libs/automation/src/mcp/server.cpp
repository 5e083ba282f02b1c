/*
 * Assembles McpServer values for the two modes. Both factories end in mcp_server_new(), which
 * freezes the backend and a freshly built tool catalogue behind shared const pointers, so copies
 * of a server share them.
 */
#include "automation/mcp_server.hpp"

#include "automation/automation_roots.hpp"
#include "automation/control_token.hpp"
#include "automation/mcp_bridge_client.hpp"
#include "loopback_address.hpp"
#include "mcp/tool_catalogue.hpp"

namespace automation {

McpServer mcp_server_new(McpBackend backend) {
  McpServer server;
  server.backend = std::make_shared<const McpBackend>(std::move(backend));
  server.catalogue = std::make_shared<const ToolCatalogue>(build_tool_catalogue());
  return server;
}

McpServer mcp_server_headless(std::shared_ptr<const AutomationRoots> roots) {
  // Headless mode carries a session and a null bridge, bridge mode the reverse. Handlers must
  // therefore test the mode before touching either pointer.
  auto shared = std::make_shared<SharedSession>();
  shared->session = new_headless_session(FileAccess::rooted(std::move(roots)));
  return mcp_server_new(McpBackend{McpBackend::Mode::Headless, std::move(shared), nullptr});
}

std::expected<McpServer, std::string> mcp_server_bridge(
    std::string_view address, std::string_view token,
    const std::function<std::shared_ptr<McpBridge>(std::string, std::string)> &make_bridge) {
  // Address and token are both checked before make_bridge is called, so a bad option never creates
  // a bridge. The bridge receives the token as returned by the check, not the raw argument.
  if (auto checked = check_loopback_address(address); !checked)
    return std::unexpected(checked.error().display());
  auto lowered = checked_control_token(token);
  if (!lowered)
    return std::unexpected(lowered.error().display());
  return mcp_server_new(McpBackend{McpBackend::Mode::Bridge, nullptr,
                                   make_bridge(std::string(address), std::move(*lowered))});
}

std::expected<McpServer, std::string> mcp_server_bridge(std::string_view address,
                                                        std::string_view token) {
  return mcp_server_bridge(address, token, new_loopback_bridge);
}

} // namespace automation
