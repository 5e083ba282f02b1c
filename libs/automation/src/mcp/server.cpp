#include "automation/mcp_server.hpp"

#include "automation/automation_roots.hpp"
#include "automation/mcp_bridge_client.hpp"
#include "mcp/tool_catalogue.hpp"

#include <fmt/format.h>

#include <cctype>

namespace automation {
namespace {

bool loopback_host(std::string_view address) {
  const std::size_t colon = address.rfind(':');
  const std::string_view host =
      colon == std::string_view::npos ? address : address.substr(0, colon);
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

bool hex_token(std::string_view token) {
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

} // namespace

McpServer mcp_server_new(McpBackend backend) {
  McpServer server;
  server.backend = std::make_shared<const McpBackend>(std::move(backend));
  server.catalogue = std::make_shared<const ToolCatalogue>(build_tool_catalogue());
  return server;
}

McpServer mcp_server_headless(std::shared_ptr<const AutomationRoots> roots) {
  auto shared = std::make_shared<SharedSession>();
  shared->session = new_headless_session(FileAccess::rooted(std::move(roots)));
  return mcp_server_new(McpBackend{McpBackend::Mode::Headless, std::move(shared), nullptr});
}

std::expected<McpServer, std::string> mcp_server_bridge(
    std::string_view address, std::string_view token,
    const std::function<std::shared_ptr<McpBridge>(std::string, std::string)> &make_bridge) {
  if (!loopback_host(address))
    return std::unexpected(fmt::format("bridge address must be loopback, got `{}`", address));
  if (!hex_token(token))
    return std::unexpected(
        std::string("control token must contain exactly 64 hexadecimal characters"));
  std::string lowered(token);
  for (char &c : lowered)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return mcp_server_new(McpBackend{McpBackend::Mode::Bridge, nullptr,
                                   make_bridge(std::string(address), std::move(lowered))});
}

std::expected<McpServer, std::string> mcp_server_bridge(std::string_view address,
                                                        std::string_view token) {
  return mcp_server_bridge(address, token, new_loopback_bridge);
}

} // namespace automation
