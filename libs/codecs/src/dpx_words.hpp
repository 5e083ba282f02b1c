#pragma once
// Header and pixel words of DPX files, in the byte order the magic number gives.

#include <bit>
#include <cstdint>
#include <span>

namespace codecs::detail {

inline std::uint32_t dpx_u32(std::span<const std::uint8_t> b, std::size_t at, bool little_endian) {
  const std::uint32_t be = static_cast<std::uint32_t>(b[at]) << 24 |
                           static_cast<std::uint32_t>(b[at + 1]) << 16 |
                           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
  return little_endian ? std::byteswap(be) : be;
}

inline std::uint16_t dpx_u16(std::span<const std::uint8_t> b, std::size_t at, bool little_endian) {
  return little_endian ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8)
                       : static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

} // namespace codecs::detail
