#pragma once
// Byte texts from the operating system (arguments, environment values, file names) are not
// always UTF-8; these helpers tell which are and make a shown text of those that are not.

#include "base/utf8.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace app {

[[nodiscard]] constexpr bool is_utf8(std::string_view bytes) noexcept {
  return base::is_valid_utf8(bytes);
}
// Every malformed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);
// White space (space, tab, line feed, carriage return, vertical tab, form feed) cut from both
// ends.
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;
// The variable's bytes when it is set (also when empty).
[[nodiscard]] std::optional<std::string> env_bytes(const char *name);
// The variable when it is set and UTF-8; unset otherwise.
[[nodiscard]] std::optional<std::string> env_text(const char *name);
// A text in the debug form logs use: quoted, with quotes, backslashes and control characters
// escaped.
[[nodiscard]] std::string debug_quoted(std::string_view text);

} // namespace app
