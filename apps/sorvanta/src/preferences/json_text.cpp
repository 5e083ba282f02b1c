// JSON texts: escapes decoded, raw control characters refused, UTF-8 checked byte by byte.

#include "json_cursor.hpp"

#include "base/hex.hpp"
#include "base/utf8.hpp"

namespace app {
namespace {

constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";

} // namespace

// Copies plain ASCII in runs and stops at each byte that needs a decision: a quotation mark ends
// the string, a backslash goes to escape(), a byte of 0x80 or more to utf8_sequence(). Both
// helpers move pos_ forward when they succeed, so the loop cannot stall. The cursor must already
// stand on the opening mark, which is not checked here.
PrefsResult<std::string> JsonCursor::text() {
  advance(); // the opening quotation mark
  std::string out;
  while (true) {
    const std::size_t run = pos_;
    while (pos_ < bytes_.size()) {
      // Unsigned, because where char is signed a byte such as 0xC3 would be negative and pass for
      // a control character.
      const auto byte = static_cast<unsigned char>(bytes_[pos_]);
      if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
        break;
      ++pos_;
    }
    out.append(bytes_.substr(run, pos_ - run));
    if (at_end())
      return std::unexpected(error("EOF while parsing a string"));
    const auto byte = static_cast<unsigned char>(bytes_[pos_]);
    if (byte == '"') {
      advance();
      return out;
    }
    if (byte < 0x20)
      return std::unexpected(error_at_next(control_character));
    auto step = byte == '\\' ? escape(out) : utf8_sequence(out);
    if (!step)
      return std::unexpected(step.error());
  }
}

PrefsResult<void> JsonCursor::escape(std::string &out) {
  advance(); // the reverse solidus
  if (at_end())
    return std::unexpected(error("EOF while parsing a string"));
  const char c = bytes_[pos_];
  advance();
  switch (c) {
  case '"':
  case '\\':
  case '/':
    out += c;
    return {};
  case 'b':
    out += '\b';
    return {};
  case 'f':
    out += '\f';
    return {};
  case 'n':
    out += '\n';
    return {};
  case 'r':
    out += '\r';
    return {};
  case 't':
    out += '\t';
    return {};
  case 'u':
    break;
  default:
    return std::unexpected(error("invalid escape"));
  }
  auto first = hex4();
  if (!first)
    return std::unexpected(first.error());
  if (*first >= 0xDC00 && *first <= 0xDFFF)
    return std::unexpected(error("lone leading surrogate in hex escape"));
  if (*first < 0xD800 || *first > 0xDBFF) {
    base::append_utf8(out, *first);
    return {};
  }
  for (const char expected : {'\\', 'u'}) {
    if (at_end())
      return std::unexpected(error("EOF while parsing a string"));
    if (bytes_[pos_] != expected)
      return std::unexpected(error_at_next("unexpected end of hex escape"));
    advance();
  }
  auto second = hex4();
  if (!second)
    return std::unexpected(second.error());
  if (*second < 0xDC00 || *second > 0xDFFF)
    return std::unexpected(error("lone leading surrogate in hex escape"));
  // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  base::append_utf8(out, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
  return {};
}

// Takes exactly four digits, the first one weighing most: "00e9" gives 0xE9. A bad digit is
// refused before it is consumed.
PrefsResult<unsigned> JsonCursor::hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end())
      return std::unexpected(error("EOF while parsing a string"));
    const int digit = base::hex_digit_value(bytes_[pos_]);
    if (digit < 0)
      return std::unexpected(error_at_next("invalid escape"));
    value = value * 16 + static_cast<unsigned>(digit);
    advance();
  }
  return value;
}

// One UTF-8 sequence of two to four bytes: no overlong forms, no surrogates, nothing above
// U+10FFFF.
PrefsResult<void> JsonCursor::utf8_sequence(std::string &out) {
  const auto lead = static_cast<unsigned char>(bytes_[pos_]);
  std::size_t length = 0;
  unsigned cp = 0;
  // C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  } else {
    return std::unexpected(error_at_next("invalid unicode code point"));
  }
  // pos_ is inside the text here, so the subtraction cannot wrap.
  if (bytes_.size() - pos_ < length)
    return std::unexpected(error_at_next("invalid unicode code point"));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes_[pos_ + i]);
    if ((next & 0xC0u) != 0x80u)
      return std::unexpected(error_at_next("invalid unicode code point"));
    // Six bits per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (next & 0x3Fu);
  }
  constexpr unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::unexpected(error_at_next("invalid unicode code point"));
  out.append(bytes_.substr(pos_, length));
  pos_ += length;
  return {};
}

} // namespace app
