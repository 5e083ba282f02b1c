// The `.look` reader: an XML-like text with <size>, <data> (hexadecimal little-endian floats)
// and an optional <title>.

#include "cms/lut_file.hpp"
#include "lut_text.hpp"

#include "base/hex.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace cms {
namespace {

// Hexadecimal digits in pairs to bytes, every other character skipped, an odd last digit
// dropped; then the bytes in fours to little-endian floats, a short tail dropped.
std::vector<float> decode_hex_floats(std::string_view data) {
  std::vector<unsigned char> bytes;
  bytes.reserve(data.size() / 2);
  int high = -1;
  for (char c : data) {
    const int v = base::hex_digit_value(c);
    if (v < 0)
      continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<unsigned char>(high << 4 | v));
      high = -1;
    }
  }
  std::vector<float> floats(bytes.size() / 4);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const unsigned char *p = &bytes[i * 4];
    const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                               std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    floats[i] = std::bit_cast<float>(bits);
  }
  return floats;
}

} // namespace

std::string_view trim_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == '"')
    text.remove_suffix(1);
  return text;
}

std::optional<std::string> xml_element_text(std::string_view text, std::string_view tag) {
  const std::string open = fmt::format("<{}>", tag);
  const std::string close = fmt::format("</{}>", tag);
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos)
    return std::nullopt;
  const std::size_t content = start + open.size();
  const std::size_t end = text.find(close, content);
  if (end == std::string_view::npos)
    return std::nullopt;
  return std::string(
      lut_text::trim(trim_quotes(lut_text::trim(text.substr(content, end - content)))));
}

base::Result<Lut3D, LutError> parse_look(std::string_view text) {
  const std::optional<std::string> size_text = xml_element_text(text, "size");
  const std::optional<std::uint64_t> n =
      size_text ? lut_text::parse_size(*size_text) : std::nullopt;
  if (!n)
    return base::fail("no <size> in .look");
  if (*n < kMinLutSize || *n > kMaxLutSize)
    return base::fail(fmt::format("unsupported LUT size {}", *n));
  const std::optional<std::string> data = xml_element_text(text, "data");
  if (!data)
    return base::fail("no <data> in .look");

  std::vector<float> floats = decode_hex_floats(*data);
  const std::uint64_t entries = *n * *n * *n;
  if (floats.size() == entries * 4) {
    // RGBA: keep the first three of every four.
    for (std::uint64_t i = 0; i < entries; ++i)
      for (int c = 0; c < 3; ++c)
        floats[i * 3 + c] = floats[i * 4 + c];
    floats.resize(entries * 3);
  }
  Lut3D table;
  table.title = xml_element_text(text, "title").value_or("");
  table.size = *n;
  table.data = std::move(floats);
  return lut3d_new(std::move(table));
}

} // namespace cms
