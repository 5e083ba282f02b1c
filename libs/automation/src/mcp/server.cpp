#include "automation/mcp_server.hpp"

#include "automation/automation_roots.hpp"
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

McpServer new_mcp_server(McpBackend backend) {
  McpServer server;
  server.backend = std::make_shared<const McpBackend>(std::move(backend));
  server.catalogue = std::make_shared<const ToolCatalogue>(build_tool_catalogue());
  return server;
}

McpServer new_headless_mcp_server(std::shared_ptr<const AutomationRoots> roots) {
  auto shared = std::make_shared<SharedSession>();
  shared->session = new_headless_session(FileAccess::rooted(std::move(roots)));
  return new_mcp_server(McpBackend{McpBackend::Mode::Headless, std::move(shared), nullptr});
}

std::expected<McpServer, std::string> new_bridge_mcp_server(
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
  return new_mcp_server(McpBackend{McpBackend::Mode::Bridge, nullptr,
                                   make_bridge(std::string(address), std::move(lowered))});
}

} // namespace automation
