#pragma once
// The `mcp` subcommand's work: the MCP server on standard input and output until the client ends
// the session, headless on a session of its own (scoped by the automation roots, every command
// behind the automation command guard) or, with a bridge address, forwarding to a running
// editor. A `--commands` file narrows the commands the tools may run. Standard output carries
// only the protocol. The first failure is the subcommand's error text, in this order: the
// allow-list file, then in bridge mode the token and the address, else the roots, then serving.

#include <expected>
#include <optional>
#include <string>

namespace automation {

// The subcommand's flags, the last value of each; a flag the chosen mode does not use is ignored.
struct McpOptions {
  std::optional<std::string> commands;   // allow-list file
  std::optional<std::string> bridge;     // editor's control address: bridge mode
  std::optional<std::string> token;      // bridge mode
  std::optional<std::string> token_file; // bridge mode
  std::optional<std::string> read_root;  // headless mode
  std::optional<std::string> write_root; // headless mode
};

[[nodiscard]] std::expected<void, std::string> run_mcp(const McpOptions &options);

} // namespace automation
