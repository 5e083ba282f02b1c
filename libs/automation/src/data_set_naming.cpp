/*
 * Builds the file names that data sets are exported under, and a lower-cased key that is equal for
 * names differing only in case. data_set_file_name fills the placeholders of a naming pattern and
 * sends the set name through sanitize_data_set_name on the way. Sanitizing and key building both
 * walk the text with for_each_character, which hands over a malformed byte on its own instead of
 * failing. The two classifiers share one locale object and fall back to ASCII rules without it.
 */
#include "automation/data_set_naming.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>

#include <cctype>
#include <clocale>
#include <cwctype>

#include <locale.h>

namespace automation {
namespace {

// glibc's C.UTF-8 classifies and lower-cases the whole of Unicode; without it only ASCII is
// known, which still gives safe names.
locale_t unicode_ctype() {
  // Made once at first use and kept for the life of the process. A null result is kept too, so the
  // ASCII branches then serve every later call.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

bool is_unicode_alnum(char32_t code) {
  if (const locale_t locale = unicode_ctype())
    return ::iswalnum_l(static_cast<wint_t>(code), locale) != 0;
  return code < 0x80 && std::isalnum(static_cast<int>(code));
}

char32_t unicode_lower(char32_t code) {
  if (const locale_t locale = unicode_ctype())
    return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), locale));
  return code < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(code))) : code;
}

char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1)
    return lead;
  // The mask strips the length bits of the lead byte. For C3 A9 it is 0x7F >> 2 = 0x1F, which
  // leaves 3, and (3 << 6) | 0x29 gives 0xE9.
  char32_t code = lead & (0x7F >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k)
    code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return code;
}

// Calls `each` with every character's code point and its bytes; a malformed byte is one
// character that no Unicode property holds.
template <class F> void for_each_character(std::string_view text, F &&each) {
  while (!text.empty()) {
    const std::size_t length = base::utf8_sequence_length(text);
    // Length 0 means no valid sequence starts here; taking one byte anyway keeps the loop moving.
    const std::size_t taken = length == 0 ? 1 : length;
    each(length == 0 ? char32_t{0xFFFD} : decode(text.substr(0, taken)), text.substr(0, taken));
    text.remove_prefix(taken);
  }
}

void replace_all(std::string &text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contains the placeholder is
  // neither expanded again nor able to loop forever.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

} // namespace

std::string sanitize_data_set_name(std::string_view name) {
  std::string out;
  for_each_character(name, [&](char32_t code, std::string_view bytes) {
    if (code == '-' || is_unicode_alnum(code))
      out += bytes;
    else
      out += '_';
  });
  return out;
}

std::string document_stem(std::string_view document_name) {
  const std::size_t dot = document_name.rfind('.');
  return std::string(dot == std::string_view::npos ? document_name : document_name.substr(0, dot));
}

std::string data_set_file_name(std::string_view naming, std::string_view set_name,
                               std::size_t index, std::string_view document_name,
                               std::string_view format) {
  std::string name(naming);
  // Sanitizing turns braces into '_', so a set name cannot bring in a placeholder for the later
  // passes. The pattern "{name}-{index}" with set "a/b", index 7 and format "png" gives
  // "a_b-007.png".
  replace_all(name, "{name}", sanitize_data_set_name(set_name));
  replace_all(name, "{index}", fmt::format("{:03}", index));
  replace_all(name, "{document}", document_stem(document_name));
  return fmt::format("{}.{}", name, format);
}

std::string collision_key(std::string_view file_name) {
  std::string key;
  for_each_character(file_name, [&](char32_t code, std::string_view bytes) {
    // A genuine U+FFFD is three bytes long, so the size test singles out malformed bytes. They are
    // kept raw, which keeps names with different bad bytes apart.
    if (code == 0xFFFD && bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80)
      key += bytes;
    else
      base::append_utf8(key, unicode_lower(code));
  });
  return key;
}

} // namespace automation
