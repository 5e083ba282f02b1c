#include "codecs/dpx.hpp"

#include "dpx_words.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace codecs {
namespace {

CodecError truncated() { return CodecError::malformed(ImageFormat::Dpx, "truncated image data"); }

using detail::dpx_u16;
using detail::dpx_u32;

// Samples as consecutive bit fields, most significant bit first, across 32-bit words.
CodecResult<void> unpack_bitstream(std::span<const std::uint8_t> row, bool little_endian,
                                   unsigned bits, std::span<std::uint16_t> out) {
  const std::uint64_t needed_bits = static_cast<std::uint64_t>(out.size()) * bits;
  if ((needed_bits + 31) / 32 * 4 > row.size())
    return std::unexpected(truncated());
  const std::uint64_t mask = (1ull << bits) - 1;
  std::uint64_t bit = 0;
  for (std::uint16_t &v : out) {
    const std::size_t at = static_cast<std::size_t>(bit / 32) * 4;
    const unsigned offset = static_cast<unsigned>(bit % 32);
    std::uint64_t pair = static_cast<std::uint64_t>(dpx_u32(row, at, little_endian)) << 32;
    if (offset + bits > 32)
      pair |= dpx_u32(row, at + 4, little_endian);
    v = static_cast<std::uint16_t>((pair >> (64 - offset - bits)) & mask);
    bit += bits;
  }
  return {};
}

std::string header_text(Bytes bytes, std::size_t offset, std::size_t size) {
  std::string out;
  if (offset >= bytes.size())
    return out;
  const std::size_t end = std::min(bytes.size(), offset + size);
  for (std::size_t i = offset; i < end && bytes[i] != 0; ++i)
    if (bytes[i] >= 0x20 && bytes[i] <= 0x7E)
      out.push_back(static_cast<char>(bytes[i]));
  const auto first = out.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  out.erase(0, first);
  out.erase(out.find_last_not_of(" \t") + 1);
  return out;
}

std::string frame_rate_text(float rate) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rate, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(buffer, end) : fmt::format("{}", rate);
}

std::string time_code_text(std::uint32_t code) {
  for (int shift = 0; shift < 32; shift += 4)
    if (((code >> shift) & 0xF) > 9)
      return fmt::format("0x{:08x}", code);
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}", code >> 24, (code >> 16) & 0xFF,
                     (code >> 8) & 0xFF, code & 0xFF);
}

} // namespace

CodecResult<std::uint64_t> dpx_row_bytes(std::uint64_t samples, unsigned bits, unsigned packing) {
  const bool filled = packing == 1 || packing == 2;
  std::uint64_t words = 0;
  if (bits == 10 && filled)
    words = samples / 3 + (samples % 3 != 0);
  else if (bits == 12 && filled)
    words = samples / 2 + (samples % 2 != 0);
  else {
    std::uint64_t total_bits = 0;
    if (__builtin_mul_overflow(samples, bits, &total_bits))
      return fail(CodecError::limit("image too large"));
    words = total_bits / 32 + (total_bits % 32 != 0);
  }
  if (words > (~std::uint64_t{0}) / 4)
    return fail(CodecError::limit("image too large"));
  return words * 4;
}

CodecResult<void> dpx_unpack_row(std::span<const std::uint8_t> row, bool little_endian,
                                 unsigned bits, unsigned packing, std::span<std::uint16_t> out) {
  const std::size_t n = out.size();
  const bool filled = packing == 1 || packing == 2;
  if (bits == 8) {
    if (row.size() < n)
      return std::unexpected(truncated());
    std::copy_n(row.begin(), n, out.begin());
  } else if (bits == 16 || (bits == 12 && filled)) {
    if (row.size() / 2 < n)
      return std::unexpected(truncated());
    const unsigned shift = bits == 12 && packing == 1 ? 4 : 0;
    const std::uint16_t mask = bits == 12 ? 0x0FFF : 0xFFFF;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<std::uint16_t>((dpx_u16(row, 2 * i, little_endian) >> shift) & mask);
  } else if (bits == 10 && filled) {
    if (row.size() / 4 < n / 3 + (n % 3 != 0))
      return std::unexpected(truncated());
    const unsigned base = packing == 1 ? 2 : 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t word = dpx_u32(row, i / 3 * 4, little_endian);
      out[i] = static_cast<std::uint16_t>((word >> (base + 10 * (2 - i % 3))) & 0x3FF);
    }
  } else {
    return unpack_bitstream(row, little_endian, bits, out);
  }
  return {};
}

std::vector<std::uint16_t> dpx_scale_to_u16(std::span<const std::uint16_t> values,
                                            std::uint32_t max) {
  std::vector<std::uint16_t> out(values.size());
  const std::uint64_t m = std::max<std::uint32_t>(max, 1);
  std::transform(values.begin(), values.end(), out.begin(), [m](std::uint16_t v) {
    return static_cast<std::uint16_t>(
        std::min<std::uint64_t>(65535, (m + v * 131070ull) / (2 * m)));
  });
  return out;
}

std::vector<std::uint16_t> cineon_scale_to_u16(std::span<const std::uint16_t> values) {
  std::vector<std::uint16_t> out(values.size());
  std::transform(values.begin(), values.end(), out.begin(), [](std::uint16_t v) {
    return static_cast<std::uint16_t>(
        std::min<std::uint64_t>(65535, (v * 131070ull + 1022) / 2046));
  });
  return out;
}

std::vector<std::uint8_t> narrow_to_u8(std::span<const std::uint16_t> values) {
  std::vector<std::uint8_t> out(values.size());
  std::transform(values.begin(), values.end(), out.begin(),
                 [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); });
  return out;
}

std::vector<TextEntry> dpx_text_entries(Bytes bytes, bool little_endian, std::uint8_t transfer,
                                        std::uint8_t colorimetric) {
  std::vector<TextEntry> out;
  struct Field {
    const char *key;
    std::size_t offset;
    std::size_t size;
  };
  for (const Field f : {Field{"DPX:Creator", 160, 100}, Field{"DPX:Project", 260, 200},
                        Field{"DPX:Copyright", 460, 200}, Field{"DPX:CreationTime", 136, 24}})
    if (auto text = header_text(bytes, f.offset, f.size); !text.empty())
      out.push_back({f.key, std::move(text)});
  if (transfer != 255)
    out.push_back({"DPX:Transfer", std::to_string(transfer)});
  if (colorimetric != 255)
    out.push_back({"DPX:Colorimetric", std::to_string(colorimetric)});
  if (bytes.size() < 2048)
    return out;
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  const std::uint32_t industry_size = dpx_u32(bytes, 28, little_endian);
  if (industry_size == 0 || industry_size == kUndefined)
    return out;
  if (const std::uint32_t pos = dpx_u32(bytes, 1712, little_endian); pos != kUndefined)
    out.push_back({"DPX:FramePosition", std::to_string(pos)});
  if (const std::uint32_t raw = dpx_u32(bytes, 1724, little_endian); raw != kUndefined) {
    const float rate = std::bit_cast<float>(raw);
    if (std::isfinite(rate))
      out.push_back({"DPX:FrameRate", frame_rate_text(rate)});
  }
  if (const std::uint32_t code = dpx_u32(bytes, 1920, little_endian); code != kUndefined)
    out.push_back({"DPX:TimeCode", time_code_text(code)});
  return out;
}

} // namespace codecs
