#include "file_cmds/unicode_chars.hpp"

#include <cctype>
#include <cwctype>

#include <locale.h>

namespace engine::file_cmds {
namespace {

// glibc's C.UTF-8 classifies and lower-cases the whole of Unicode; without it only ASCII is
// known, which still gives safe names.
locale_t unicode_ctype() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

} // namespace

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

} // namespace engine::file_cmds
