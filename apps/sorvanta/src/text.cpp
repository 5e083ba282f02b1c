/*
 * Text helpers that repair invalid UTF-8, trim ASCII blanks, read environment variables and quote
 * strings for display.
 */
#include "app/text.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace app {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    // A length of 0 marks a bad sequence at the front. Only one byte is dropped for U+FFFD, so
    // valid text right after it survives: the bytes 61 FF 62 become a, U+FFFD, b.
    const std::size_t n = base::utf8_sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
      continue;
    }
    out.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

// The result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) noexcept {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::optional<std::string> env_bytes(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

// A value that is not UTF-8 looks the same as an unset variable.
std::optional<std::string> env_text(const char *name) {
  auto value = env_bytes(name);
  if (value && !is_utf8(*value))
    return std::nullopt;
  return value;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", u);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

} // namespace app
