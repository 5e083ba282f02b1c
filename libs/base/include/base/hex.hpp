#pragma once
// Hexadecimal digits, as colour codes, LUT data and hashes spell them.

namespace base {

// 0..15 for '0'..'9', 'a'..'f' and 'A'..'F'; -1 for any other character.
[[nodiscard]] constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace base
