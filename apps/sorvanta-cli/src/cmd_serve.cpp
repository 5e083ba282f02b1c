/*
 * Keeps one headless session open and serves it on standard input and output, or over a loopback
 * TCP listener when --port is given. The automation roots are opened first and bound into the
 * session's file access, so both transports work under them. Startup notices go to the error
 * stream.
 */
#include "handlers.hpp"

#include "automation/automation_roots.hpp"
#include "automation/control_server.hpp"
#include "automation/control_token.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <ostream>

namespace cli {
namespace {

// Accepts decimal digits after at most one plus sign: "+8080" gives 8080, "00080" gives 80, while
// "-1", "80a" and "65536" give nothing.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // Five digits reach at most 99999, so the sum below cannot overflow 32 bits before the range
  // check.
  if (text.empty() || text.size() > 5)
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

} // namespace

std::expected<automation::AutomationRoots, std::string>
automation_roots_from_flags(const std::vector<Flag> &flags) {
  auto roots = automation::AutomationRoots::open(last_flag_value(flags, "--automation-read-root"),
                                                 last_flag_value(flags, "--automation-write-root"));
  if (!roots)
    return std::unexpected(roots.error().display());
  return std::move(*roots);
}

HandlerResult cmd_serve(const ParsedArgs &args, std::ostream & /*out*/, std::ostream &err) {
  auto roots = automation_roots_from_flags(args.flags);
  if (!roots)
    return std::unexpected(std::move(roots.error()));
  auto shared = std::make_shared<automation::SharedSession>();
  shared->session = automation::new_headless_session(automation::FileAccess::rooted(
      std::make_shared<const automation::AutomationRoots>(std::move(*roots))));

  const auto port_text = last_flag_value(args.flags, "--port");
  // On standard input and output no token is resolved; the token flags matter only for TCP.
  if (!port_text) {
    if (auto served = automation::serve_stdio(*shared, STDIN_FILENO, STDOUT_FILENO); !served)
      return std::unexpected(served.error().display());
    return {};
  }
  const auto port = parse_port(*port_text);
  if (!port)
    return std::unexpected(fmt::format("bad --port `{}`", *port_text));
  const auto sources =
      automation::token_sources_from_env(last_flag_value(args.flags, "--control-token"),
                                         last_flag_value(args.flags, "--control-token-file"));
  auto token = automation::resolve_serve_token(sources);
  if (!token)
    return std::unexpected(token.error().display());
  // A token file is announced by its path. The token itself is printed when neither source was
  // given, since the caller could not know it otherwise; one passed in directly is not echoed.
  if (sources.token_file)
    err << fmt::format("sorvanta-cli control token file: {}\n", *sources.token_file);
  else if (!sources.token)
    err << fmt::format("sorvanta-cli control token: {}\n", *token);
  auto listener = automation::listen_loopback(*port);
  if (!listener)
    return std::unexpected(listener.error().display());
  // Written once the listener exists and flushed before serving starts, so a program waiting for
  // this line can connect as soon as it reads it.
  err << fmt::format("sorvanta-cli serving on {}\n", automation::listener_address(**listener));
  err.flush();
  automation::serve_tcp(*listener, shared, std::move(*token));
  return {};
}

} // namespace cli
