/*
 * Reads a list of permitted command ids and answers whether an id is on it. load_command_allowlist
 * reads a bounded file, parse_command_allowlist splits it into lines, and add_pattern turns each
 * remaining line into an exact or prefix pattern for allows to test. One bad line fails the whole
 * list, so a typing error can't quietly change what is permitted.
 */
#include "automation/mcp_allow_list.hpp"

#include "automation/headless_session.hpp"
#include "mcp/unicode_space.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace automation {
namespace {

std::string_view trimmed(std::string_view line) {
  while (!line.empty()) {
    // The helper returns a byte count because a Unicode space can take several bytes; zero means
    // the text starts with something else.
    const std::size_t n = leading_space_bytes(line);
    if (n == 0)
      break;
    line.remove_prefix(n);
  }
  while (!line.empty()) {
    const std::size_t n = trailing_space_bytes(line);
    if (n == 0)
      break;
    line.remove_suffix(n);
  }
  return line;
}

std::expected<void, std::string> add_pattern(CommandAllowlist &list, std::string_view line) {
  if (line.find('#') != std::string_view::npos)
    return std::unexpected(fmt::format(
        "invalid pattern `{}`: `#` starts a comment only at the start of a line", line));
  if (line == "*")
    return std::unexpected(
        std::string("invalid pattern `*`: a bare `*` allows every command; omit `--commands` "
                    "instead"));
  // The first star must also be the last character. "layer.*" has it at 6 of 7 characters and
  // stores the prefix "layer.", while "a*b" and "**" are refused.
  const std::size_t star = line.find('*');
  if (star == std::string_view::npos) {
    list.patterns.push_back({AllowPattern::Kind::Exact, std::string(line)});
    return {};
  }
  if (star != line.size() - 1)
    return std::unexpected(
        fmt::format("invalid pattern `{}`: only a trailing `*` glob is supported", line));
  list.patterns.push_back({AllowPattern::Kind::Prefix, std::string(line.substr(0, star))});
  return {};
}

} // namespace

// One match is enough and order doesn't matter; an empty list allows nothing.
bool CommandAllowlist::allows(std::string_view id) const noexcept {
  for (const auto &pattern : patterns) {
    if (pattern.kind == AllowPattern::Kind::Exact ? id == pattern.text
                                                  : id.starts_with(pattern.text))
      return true;
  }
  return false;
}

std::expected<CommandAllowlist, std::string> parse_command_allowlist(std::string_view text) {
  // A UTF-8 byte order mark would otherwise become part of the first pattern, which would then
  // match no command.
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  CommandAllowlist list;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The last line may lack an LF; then the whole remainder is dropped and the loop ends.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#')
      continue;
    if (auto added = add_pattern(list, line); !added)
      return std::unexpected(std::move(added.error()));
  }
  // A list holding just blanks and comments is an error, not a list that refuses every command.
  if (list.patterns.empty())
    return std::unexpected(std::string("commands allowlist is empty"));
  return list;
}

std::expected<CommandAllowlist, std::string> load_command_allowlist(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
  // One byte beyond the maximum is requested so that an oversized file shows itself without being
  // read whole.
  std::string bytes(kAllowListMaxBytes + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end early sets eof and fail but not bad, so short files pass this test.
  if (file.bad())
    return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > kAllowListMaxBytes)
    return std::unexpected(fmt::format("{}: allowlist exceeds {} bytes", path, kAllowListMaxBytes));
  if (!is_valid_utf8(bytes))
    return std::unexpected(fmt::format("{}: not valid UTF-8", path));
  auto list = parse_command_allowlist(bytes);
  if (!list)
    return std::unexpected(fmt::format("{}: {}", path, list.error()));
  return list;
}

std::string not_allowed_text(std::string_view id) {
  return fmt::format("command `{}` is not allowed by `--commands`", id);
}

} // namespace automation
