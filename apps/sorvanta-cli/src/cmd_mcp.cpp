/*
 * Hands the `mcp` flags to the automation library's server and returns its result unchanged.
 */
#include "cmd_mcp.hpp"

#include "automation/run_mcp.hpp"

namespace cli {

HandlerResult cmd_mcp(const ParsedArgs &args, std::ostream & /*out*/, std::ostream & /*err*/) {
  const auto flag = [&](std::string_view name) { return last_flag_value(args.flags, name); };
  // The values are matched by position, so their order must follow the fields of run_mcp's
  // parameter.
  return automation::run_mcp({flag("--commands"), flag("--bridge"), flag("--control-token"),
                              flag("--control-token-file"), flag("--automation-read-root"),
                              flag("--automation-write-root")});
}

} // namespace cli
