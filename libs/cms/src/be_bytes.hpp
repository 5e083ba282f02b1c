#pragma once
// Big-endian reads from ICC byte spans. Callers test the bounds first; these helpers only
// assemble bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace cms::be {

inline std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) noexcept {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

// s15Fixed16 to a 64-bit float.
inline double s15f16(std::span<const std::uint8_t> b, std::size_t at) noexcept {
  return static_cast<double>(static_cast<std::int32_t>(u32(b, at))) / 65536.0;
}

// u8Fixed8 to a 64-bit float.
inline double u8f8(std::span<const std::uint8_t> b, std::size_t at) noexcept {
  return static_cast<double>(u16(b, at)) / 256.0;
}

} // namespace cms::be
