/*
 * Trims, counts and changes the case of UTF-8 text by Unicode rules, using ICU. Trimming and
 * counting step through the bytes with one decoder; the case functions convert to UTF-16 and back.
 * Malformed input raises no error to the caller: it counts as text, or comes back unchanged when a
 * conversion fails.
 */
#include "settings/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace settings {
namespace {

// The code point starting at `offset` and the offset after it; negative for malformed bytes.
UChar32 next_code_point(std::string_view text, std::int32_t &offset) {
  UChar32 c = 0;
  // U8_NEXT moves offset past at least one byte even on malformed input, so callers' loops end. It
  // needs offset below the text's size on entry.
  U8_NEXT(reinterpret_cast<const std::uint8_t *>(text.data()), offset,
          static_cast<std::int32_t>(text.size()), c);
  return c;
}

// `text` through one of ICU's full case mappings (which may lengthen it: "ß" upper-cases to
// "SS"); the text unchanged when it cannot be converted.
using CaseMapping = std::int32_t (*)(UChar *, std::int32_t, const UChar *, std::int32_t,
                                     const char *, UErrorCode *);

std::string mapped_case(std::string_view text, CaseMapping mapping) {
  // UTF-16 needs at most one unit per UTF-8 byte; the extra 4 keep the buffer non-empty for empty
  // text.
  std::vector<UChar> wide(text.size() * 2 + 4);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t wide_length = 0;
  u_strFromUTF8Lenient(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length,
                       text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (U_FAILURE(status))
    return std::string(text);
  // A full case mapping can turn one unit into three, hence the factor 3.
  std::vector<UChar> mapped(static_cast<std::size_t>(wide_length) * 3 + 4);
  const std::int32_t mapped_length =
      mapping(mapped.data(), static_cast<std::int32_t>(mapped.size()), wide.data(), wide_length, "",
              &status);
  if (U_FAILURE(status))
    return std::string(text);
  // One UTF-16 unit takes at most three UTF-8 bytes; resize later cuts the string to the length
  // written.
  std::string out(static_cast<std::size_t>(mapped_length) * 3 + 4, '\0');
  std::int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, mapped.data(),
              mapped_length, &status);
  if (U_FAILURE(status))
    return std::string(text);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

} // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::int32_t start = 0;
  while (start < static_cast<std::int32_t>(text.size())) {
    // Decodes on a copy, so start stays in front of the first character that is not white space.
    std::int32_t next = start;
    if (!u_isUWhiteSpace(next_code_point(text, next)))
      break;
    start = next;
  }
  std::int32_t end = start;
  // keep is the offset after the last non-space seen, which spares decoding backwards. For "  a b
  // " start is 2 and keep ends at 5, giving "a b"; for blank text both equal the size and the view
  // is empty.
  std::int32_t keep = start;
  while (end < static_cast<std::int32_t>(text.size())) {
    if (!u_isUWhiteSpace(next_code_point(text, end)))
      keep = end;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(keep - start));
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  std::int32_t offset = 0;
  while (offset < static_cast<std::int32_t>(text.size())) {
    next_code_point(text, offset);
    ++count;
  }
  return count;
}

std::string unicode_upper(std::string_view text) { return mapped_case(text, u_strToUpper); }

std::string unicode_lower(std::string_view text) { return mapped_case(text, u_strToLower); }

} // namespace settings
