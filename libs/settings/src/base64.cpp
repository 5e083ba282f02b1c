/*
 * Turns bytes into base64 text and back, both ways in groups of three bytes and four characters
 * held in one 24-bit number. Encoding fills a short last group with '='. Decoding first drops
 * blanks, then gives no value at all for a bad length or a foreign character, so a caller gets no
 * partial bytes.
 */
#include "settings/base64.hpp"

namespace settings {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The index in the alphabet is the six-bit value. -1 marks any other character, '=' among them, so
// "A=BC" is refused: padding counts only at the end of a group.
int sextet(char c) {
  const std::size_t at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

std::string base64_encode(const std::vector<std::uint8_t> &bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end count as zero bits: the single byte 0x4D gives the chunk 0x4D0000 and the
    // text "TQ==".
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
    out += alphabet[(chunk >> 18) & 63];
    out += alphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
      compact += c;
  if (compact.size() % 4 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(compact.size() / 4 * 3);
  for (std::size_t i = 0; i < compact.size(); i += 4) {
    // Padding ends a group wherever the group stands; the bits it hides are not checked.
    std::size_t pad = 0;
    while (pad < 4 && compact[i + 3 - pad] == '=')
      ++pad;
    std::uint32_t chunk = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int value = k >= 4 - pad ? 0 : sextet(compact[i + k]);
      if (value < 0)
        return std::nullopt;
      chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<std::uint8_t>(chunk >> 16));
    if (pad <= 1)
      out.push_back(static_cast<std::uint8_t>(chunk >> 8));
    if (pad == 0)
      out.push_back(static_cast<std::uint8_t>(chunk));
  }
  return out;
}

} // namespace settings
