#pragma once
// The `--commands` allow-list of the MCP server: exact command ids and prefix globs ("layer.*"),
// read once at start-up from a UTF-8 text file of at most 1 MiB, one pattern per line, blank
// lines and lines starting with "#" skipped. Matching is byte-exact and case-sensitive; the
// prefix is plain text. Errors are the texts the `mcp` subcommand prints, the path first when a
// file was read.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

struct AllowPattern {
  enum class Kind : std::uint8_t { Exact, Prefix };
  Kind kind = Kind::Exact;
  std::string text; // a prefix glob's text without its "*"
};

struct CommandAllowlist {
  std::vector<AllowPattern> patterns;

  bool allows(std::string_view id) const noexcept;
};

inline constexpr std::size_t kAllowListMaxBytes = 1048576;

[[nodiscard]] std::expected<CommandAllowlist, std::string>
parse_command_allowlist(std::string_view text);
[[nodiscard]] std::expected<CommandAllowlist, std::string>
load_command_allowlist(const std::string &path);

// "command `{}` is not allowed by `--commands`".
std::string not_allowed_text(std::string_view id);

} // namespace automation
