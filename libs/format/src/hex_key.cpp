/*
 * Converts bytes to lower-case hex text and back, and parses four-byte keys. Both parsers reject
 * odd lengths and non-hex characters, but report errors in different types: BundleError for
 * hex_decode, plain text for parse_hex_key.
 */
#include "format/hex_key.hpp"

#include "base/hex.hpp"

#include <fmt/format.h>

namespace format {

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // High half first: 0xa7 gives "a7".
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
  }
  return text;
}

// Empty text is valid and gives an empty vector.
std::expected<std::vector<std::uint8_t>, BundleError> hex_decode(std::string_view text) {
  const auto bad_hex = [&] {
    return std::unexpected(
        BundleError{BundleError::Kind::Corrupt, fmt::format("bad hex `{}`", text)});
  };
  if (text.size() % 2 != 0)
    return bad_hex();
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = base::hex_digit_value(text[2 * i]);
    const int low = base::hex_digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0)
      return bad_hex();
    // Two digits make one byte: "a7" is 10 * 16 + 7 = 167.
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

std::expected<std::array<std::uint8_t, 4>, std::string> parse_hex_key(std::string_view text) {
  const auto bad_hex = [&] { return std::unexpected(fmt::format("bad hex `{}`", text)); };
  if (text.size() % 2 != 0)
    return bad_hex();
  for (const char c : text)
    if (base::hex_digit_value(c) < 0)
      return bad_hex();
  // Checked after the digits, so "abcd" is reported as a bad key but "abcz" as bad hex. Past this
  // point both digit lookups below are known to succeed.
  if (text.size() != 8)
    return std::unexpected(fmt::format("bad 4-byte key `{}`", text));
  std::array<std::uint8_t, 4> key{};
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(base::hex_digit_value(text[2 * i]) * 16 +
                                       base::hex_digit_value(text[2 * i + 1]));
  return key;
}

} // namespace format
