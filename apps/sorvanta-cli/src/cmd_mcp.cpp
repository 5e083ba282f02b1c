#include "cmd_mcp.hpp"

#include "automation/automation_roots.hpp"
#include "automation/control_token.hpp"
#include "automation/mcp_bridge_client.hpp"
#include "automation/mcp_server.hpp"
#include "automation/mcp_transport.hpp"
#include "handlers.hpp"

#include <signal.h>
#include <unistd.h>

namespace cli {
namespace {

std::expected<std::string, std::string> bridge_token(const std::vector<Flag> &flags) {
  const auto sources = automation::token_sources_from_env(
      last_flag_value(flags, "--control-token"), last_flag_value(flags, "--control-token-file"));
  if (sources.token && sources.token_file)
    return std::unexpected(
        std::string("use either a control token or a control token file, not both"));
  if (sources.token)
    return *sources.token;
  if (sources.token_file) {
    auto token = automation::read_token_file(*sources.token_file);
    if (!token)
      return std::unexpected(token.error().display());
    return std::move(*token);
  }
  return std::unexpected(std::string(
      "bridge mode needs --control-token, --control-token-file, LUMIVANDRE_CONTROL_TOKEN, or "
      "LUMIVANDRE_CONTROL_TOKEN_FILE"));
}

std::expected<automation::McpServer, std::string>
server_from_flags(const std::vector<Flag> &flags) {
  if (const auto address = last_flag_value(flags, "--bridge")) {
    auto token = bridge_token(flags);
    if (!token)
      return std::unexpected(std::move(token.error()));
    return automation::new_bridge_mcp_server(*address, *token, automation::new_loopback_bridge);
  }
  auto roots = automation_roots_from_flags(flags);
  if (!roots)
    return std::unexpected(std::move(roots.error()));
  return automation::new_headless_mcp_server(
      std::make_shared<const automation::AutomationRoots>(std::move(*roots)));
}

} // namespace

HandlerResult cmd_mcp(const ParsedArgs &args, std::ostream & /*out*/, std::ostream & /*err*/) {
  std::shared_ptr<const automation::CommandAllowList> allow_list;
  if (const auto path = last_flag_value(args.flags, "--commands")) {
    auto list = automation::load_command_allow_list(*path);
    if (!list)
      return std::unexpected(std::move(list.error()));
    allow_list = std::make_shared<const automation::CommandAllowList>(std::move(*list));
  }
  auto server = server_from_flags(args.flags);
  if (!server)
    return std::unexpected(std::move(server.error()));
  server->allow_list = std::move(allow_list);
  // A client that goes away must end the session with a write error, not kill the process.
  ::signal(SIGPIPE, SIG_IGN);
  if (auto served = automation::mcp_serve(std::move(*server), STDIN_FILENO, STDOUT_FILENO); !served)
    return std::unexpected(served.error().display());
  return {};
}

} // namespace cli
