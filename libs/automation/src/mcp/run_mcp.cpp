/*
 * Turns the launch options into a running MCP session on standard input and output. The optional
 * allow-list is loaded first, then a bridge or headless server is built depending on whether a
 * bridge address was given, and the server is handed to the stdio loop. Each stage stops the
 * launch with a plain string on failure, so nothing is served from a half-valid configuration.
 */
#include "automation/run_mcp.hpp"

#include "automation/automation_roots.hpp"
#include "automation/control_token.hpp"
#include "automation/mcp_server.hpp"
#include "automation/mcp_transport.hpp"

#include <signal.h>
#include <unistd.h>

namespace automation {
namespace {

std::expected<McpServer, std::string> bridge_server(const McpOptions &options) {
  auto token = resolve_bridge_token(token_sources_from_env(options.token, options.token_file));
  if (!token)
    return std::unexpected(token.error().display());
  // The dereference relies on run_mcp() having taken this branch only when options.bridge is set.
  return mcp_server_bridge(*options.bridge, *token);
}

std::expected<McpServer, std::string> headless_server(const McpOptions &options) {
  auto roots = AutomationRoots::open(options.read_root, options.write_root);
  if (!roots)
    return std::unexpected(roots.error().display());
  return mcp_server_headless(std::make_shared<const AutomationRoots>(std::move(*roots)));
}

} // namespace

std::expected<void, std::string> run_mcp(const McpOptions &options) {
  // Stays null when no commands option is given, which differs from a loaded list that happens to
  // be empty.
  std::shared_ptr<const CommandAllowlist> allowlist;
  if (options.commands) {
    auto list = load_command_allowlist(*options.commands);
    if (!list)
      return std::unexpected(std::move(list.error()));
    allowlist = std::make_shared<const CommandAllowlist>(std::move(*list));
  }
  auto server = options.bridge ? bridge_server(options) : headless_server(options);
  if (!server)
    return std::unexpected(std::move(server.error()));
  // Has to happen before the server is moved into the serving loop below; no request may run
  // without the list in place.
  server->allow_list = std::move(allowlist);
  // A client that goes away must end the session with a write error, not kill the process.
  ::signal(SIGPIPE, SIG_IGN);
  if (auto served = mcp_serve_stdio(std::move(*server), STDIN_FILENO, STDOUT_FILENO); !served)
    return std::unexpected(served.error().display());
  return {};
}

} // namespace automation
