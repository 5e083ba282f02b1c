/*
 * Recognises white space at either end of UTF-8 text by comparing bytes, one character at a time.
 * Callers remove the returned number of bytes and ask again until it is 0, as is_unicode_blank
 * does.
 */
#include "mcp/unicode_space.hpp"

#include <array>

namespace automation {
namespace {

// Every White_Space character beyond ASCII, UTF-8 encoded.
constexpr std::array<std::string_view, 19> kWide = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

std::size_t leading_space_bytes(std::string_view text) noexcept {
  if (text.empty())
    return 0;
  if (ascii_space(text.front()))
    return 1;
  for (const auto wide : kWide)
    if (text.starts_with(wide))
      return wide.size();
  return 0;
}

std::size_t trailing_space_bytes(std::string_view text) noexcept {
  if (text.empty())
    return 0;
  if (ascii_space(text.back()))
    return 1;
  // Table order does not matter, since no entry is the ending of another.
  for (const auto wide : kWide)
    if (text.ends_with(wide))
      return wide.size();
  return 0;
}

bool is_unicode_blank(std::string_view text) noexcept {
  while (!text.empty()) {
    const std::size_t n = leading_space_bytes(text);
    if (n == 0)
      return false;
    text.remove_prefix(n);
  }
  return true;
}

} // namespace automation
