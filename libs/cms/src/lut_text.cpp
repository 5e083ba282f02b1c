#include "lut_text.hpp"

#include "base/ascii.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace cms::lut_text {
namespace {

// The UTF-8 sequence at i: its length when it is well formed, else the length of its maximal
// valid prefix (at least 1), which is replaced as one unit.
struct Sequence {
  std::size_t length;
  bool valid;
};

Sequence sequence_at(std::span<const std::byte> s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80)
    return {1, true};
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size())
      return {k, false};
    const unsigned char b = at(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
      return {k, false};
  }
  return {len, true};
}

// Byte length of the Unicode white-space character at i, 0 when there is none. The text is
// valid UTF-8 (the readers decode lossily first).
std::size_t space_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
  };
  const unsigned c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D))
    return 1;
  if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0))
    return 2;
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80)
    return 3; // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {
    const unsigned t = b(i + 2);
    if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF)
      return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F)
    return 3; // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80)
    return 3; // U+3000
  return 0;
}

std::size_t char_length(std::string_view s, std::size_t i) {
  const unsigned c = static_cast<unsigned char>(s[i]);
  const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(len, s.size() - i);
}

// Checks the number grammar; on success `body` is the token without a leading '+'.
bool number_syntax(std::string_view token, std::string_view &body) {
  std::size_t i = 0;
  const bool plus = !token.empty() && token[0] == '+';
  if (!token.empty() && (token[0] == '+' || token[0] == '-'))
    i = 1;
  body = plus ? token.substr(1) : token;
  const std::string_view rest = token.substr(i);
  if (base::ascii_iequals(rest, "inf") || base::ascii_iequals(rest, "infinity") ||
      base::ascii_iequals(rest, "nan"))
    return true;
  std::size_t digits = 0;
  while (i < token.size() && base::is_ascii_digit(token[i]))
    ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && base::is_ascii_digit(token[i]))
      ++i, ++digits;
  }
  if (digits == 0)
    return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
      ++i;
    std::size_t exponent_digits = 0;
    while (i < token.size() && base::is_ascii_digit(token[i]))
      ++i, ++exponent_digits;
    if (exponent_digits == 0)
      return false;
  }
  return i == token.size();
}

// The value of a token that is out of the type's range: an overflow is an infinity, an
// underflow a zero, each with the token's sign.
template <class T> T out_of_range_value(std::string_view body) {
  const bool negative = !body.empty() && body[0] == '-';
  bool overflow = false;
  const std::size_t e = body.find_first_of("eE");
  if (e != std::string_view::npos) {
    overflow = body.find('-', e) == std::string_view::npos;
  } else {
    for (char c : body.substr(0, body.find('.')))
      overflow = overflow || (c >= '1' && c <= '9');
  }
  const T magnitude = overflow ? std::numeric_limits<T>::infinity() : T(0);
  return negative ? -magnitude : magnitude;
}

template <class T> std::optional<T> parse_as(std::string_view token) {
  std::string_view body;
  if (!number_syntax(token, body))
    return std::nullopt;
  T value{};
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range)
    return out_of_range_value<T>(body);
  if (ec != std::errc() || ptr != body.data() + body.size())
    return std::nullopt;
  return value;
}

} // namespace

std::string utf8_lossy(std::span<const std::byte> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Sequence seq = sequence_at(bytes, i);
    if (seq.valid)
      out.append(reinterpret_cast<const char *>(bytes.data() + i), seq.length);
    else
      out.append("\xEF\xBF\xBD");
    i += seq.length;
  }
  return out;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = space_length(text, begin);
    if (n == 0)
      break;
    begin += n;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    const std::size_t n = space_length(text, i);
    if (n > 0) {
      i += n;
    } else {
      i += char_length(text, i);
      end = i;
    }
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> content_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    line = trim(line);
    if (!line.empty())
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  std::size_t token_start = std::string_view::npos;
  while (i < line.size()) {
    const std::size_t n = space_length(line, i);
    if (n > 0) {
      if (token_start != std::string_view::npos)
        out.push_back(line.substr(token_start, i - token_start));
      token_start = std::string_view::npos;
      i += n;
    } else {
      if (token_start == std::string_view::npos)
        token_start = i;
      i += char_length(line, i);
    }
  }
  if (token_start != std::string_view::npos)
    out.push_back(line.substr(token_start));
  return out;
}

std::optional<double> parse_number(std::string_view token) { return parse_as<double>(token); }

std::optional<float> parse_number_f32(std::string_view token) { return parse_as<float>(token); }

std::optional<std::uint64_t> parse_size(std::string_view token) {
  if (!token.empty() && token[0] == '+')
    token.remove_prefix(1);
  if (token.empty())
    return std::nullopt;
  for (char c : token)
    if (!base::is_ascii_digit(c))
      return std::nullopt;
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || ptr != token.data() + token.size())
    return std::nullopt;
  return value;
}

std::string format_float(float value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  char buf[64];
  const float magnitude = std::abs(value);
  const bool exponent_form = magnitude >= 1e16f || (magnitude != 0.0f && magnitude < 1e-4f);
  const auto result =
      std::to_chars(buf, buf + sizeof buf, value,
                    exponent_form ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, result.ptr);
  if (!exponent_form) {
    if (text.find('.') == std::string::npos)
      text += ".0";
    return text;
  }
  // to_chars writes "1.5e-05" or "1e+16"; the exponent is printed without '+' or leading zeros.
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  const bool negative_exponent = exponent[0] == '-';
  if (exponent[0] == '+' || exponent[0] == '-')
    exponent.erase(0, 1);
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "e" + (negative_exponent ? "-" : "") + exponent;
}

} // namespace cms::lut_text
