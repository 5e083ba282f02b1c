#pragma once
// Unicode character classes for the names the file commands make, and a walk over a UTF-8
// text's characters that never fails on malformed bytes.

#include "base/utf8.hpp"

#include <string_view>

namespace engine::file_cmds {

// A letter or digit of any script (ASCII only when the C.UTF-8 locale is missing).
bool is_unicode_alnum(char32_t code);
char32_t unicode_lower(char32_t code);

// The code point of one well-formed UTF-8 sequence.
inline char32_t decode_utf8(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1)
    return lead;
  char32_t code = lead & (0x7F >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k)
    code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return code;
}

// Calls `each` with every character's code point and its bytes; a malformed byte is one
// character (U+FFFD) that no class above holds.
template <class F> void for_each_character(std::string_view text, F &&each) {
  while (!text.empty()) {
    const std::size_t length = base::utf8_sequence_length(text);
    const std::size_t taken = length == 0 ? 1 : length;
    each(length == 0 ? char32_t{0xFFFD} : decode_utf8(text.substr(0, taken)),
         text.substr(0, taken));
    text.remove_prefix(taken);
  }
}

} // namespace engine::file_cmds
