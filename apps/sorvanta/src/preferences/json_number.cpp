// JSON numbers: an integer without fraction or exponent is held as an unsigned or a negative
// 64-bit integer when it fits; everything else, -0 included, as a 64-bit float.

#include "json_cursor.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <limits>

namespace app {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a float token that does not fit a double is too large (rather than too small): the
// decimal exponent of its first non-zero digit decides.
bool too_large(std::string_view token) {
  // The sign has no bearing on size, so it is skipped.
  std::size_t i = token.front() == '-' ? 1 : 0;
  long long exponent_of_first = 0;
  bool found = false;
  long long integer_digits = 0;
  for (; i < token.size() && is_digit(token[i]); ++i, ++integer_digits)
    if (!found && token[i] != '0') {
      found = true;
      // Holds minus the count of digits before this one; the total is added once it is known. For
      // `1234` that gives 0 + 4 - 1 = 3, the power of ten of the leading 1.
      exponent_of_first = -integer_digits;
    }
  if (found)
    exponent_of_first += integer_digits - 1;
  // The loop condition's increment steps over the point first, so place is 1 for the first
  // fraction digit. In `0.001` the first non-zero digit gives -3.
  if (i < token.size() && token[i] == '.')
    for (long long place = 1; ++i < token.size() && is_digit(token[i]); ++place)
      if (!found && token[i] != '0') {
        found = true;
        exponent_of_first = -place;
      }
  long long exponent = 0;
  bool negative_exponent = false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    // A byte after the e is certain to exist, because number() has already required a digit there.
    if (token[i] == '+' || token[i] == '-')
      negative_exponent = token[i++] == '-';
    // The cap keeps a very long exponent from overflowing while leaving it large enough to decide
    // the sign of the sum.
    for (; i < token.size(); ++i)
      exponent = std::min(exponent * 10 + (token[i] - '0'), 1'000'000'000LL);
  }
  // Meaningful only once conversion has reported out of range, since `5e2` would also pass.
  // `0.0001e400` gives -4 + 400 = 396, too large; `1e-400` gives -400, too small.
  return found && exponent_of_first + (negative_exponent ? -exponent : exponent) > 0;
}

} // namespace

// Consumes the whole run of digits; required makes an empty run an error, as in `1.` or `1e`.
PrefsResult<void> JsonCursor::digits(bool required) {
  if (required) {
    if (at_end())
      return std::unexpected(error("EOF while parsing a value"));
    if (!is_digit(bytes_[pos_]))
      return std::unexpected(error_at_next("invalid number"));
  }
  while (!at_end() && is_digit(bytes_[pos_]))
    advance();
  return {};
}

// The caller must have seen a minus sign or a digit, because the first byte is read without an end
// test.
PrefsResult<nlohmann::json> JsonCursor::number() {
  const std::size_t start = pos_;
  const bool negative = bytes_[pos_] == '-';
  if (negative)
    advance();
  if (at_end())
    return std::unexpected(error("EOF while parsing a value"));
  // A leading zero must be the entire integer part, so `01` fails at the 1 while `0.5` goes on.
  if (bytes_[pos_] == '0') {
    advance();
    if (!at_end() && is_digit(bytes_[pos_]))
      return std::unexpected(error_at_next("invalid number"));
  } else if (auto read = digits(true); !read) {
    return std::unexpected(read.error());
  }
  const std::size_t integer_end = pos_;
  bool is_float = false;
  if (!at_end() && bytes_[pos_] == '.') {
    is_float = true;
    advance();
    if (auto read = digits(true); !read)
      return std::unexpected(read.error());
  }
  if (!at_end() && (bytes_[pos_] == 'e' || bytes_[pos_] == 'E')) {
    is_float = true;
    advance();
    if (!at_end() && (bytes_[pos_] == '+' || bytes_[pos_] == '-'))
      advance();
    if (auto read = digits(true); !read)
      return std::unexpected(read.error());
  }
  const std::string_view token = bytes_.substr(start, pos_ - start);
  if (!is_float) {
    const std::size_t digits_start = start + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    const auto [end, code] =
        std::from_chars(bytes_.data() + digits_start, bytes_.data() + integer_end, magnitude);
    // A magnitude beyond 64 bits, such as 18446744073709551616, fails here and falls through to
    // the float conversion.
    if (code == std::errc()) {
      if (!negative)
        return nlohmann::json(magnitude);
      // An integer has no negative zero, so a float is used to keep the sign.
      if (magnitude == 0)
        return nlohmann::json(-0.0);
      constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      // The negative range reaches one further than the positive, hence limit + 1. Subtracting
      // from 0 wraps in unsigned arithmetic and the cast yields the negative value, even for
      // -9223372036854775808, whose magnitude has no signed form.
      if (magnitude <= limit + 1)
        return nlohmann::json(static_cast<std::int64_t>(0 - magnitude));
    }
  }
  double value = 0;
  const auto [end, code] = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars reports overflow and underflow with the same code and leaves value untouched.
  // `1e400` is therefore refused, while `-1e-400` becomes -0.0.
  if (code == std::errc::result_out_of_range) {
    if (too_large(token))
      return std::unexpected(error("number out of range"));
    value = negative ? -0.0 : 0.0;
  }
  return nlohmann::json(value);
}

} // namespace app
