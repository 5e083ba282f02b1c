#pragma once
// The `mcp` subcommand: the MCP server on standard input and output, headless or bridged.

#include "cli.hpp"

namespace cli {

HandlerResult cmd_mcp(const ParsedArgs &args, std::ostream &out, std::ostream &err);

} // namespace cli
