#pragma once
// Bounds-checked reads and writes of multi-byte numbers in a chosen byte order.

#include <cstdint>
#include <optional>
#include <span>

namespace codecs::detail {

struct ByteView {
  std::span<const std::uint8_t> data;
  bool big_endian = false;

  std::size_t size() const { return data.size(); }
  bool fits(std::uint64_t at, std::uint64_t n) const {
    return at <= data.size() && n <= data.size() - at;
  }
  [[nodiscard]] std::optional<std::uint64_t> read(std::uint64_t at, int n) const {
    if (!fits(at, static_cast<std::uint64_t>(n)))
      return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t b = data[at + (big_endian ? i : n - 1 - i)];
      v = (v << 8) | b;
    }
    return v;
  }
  [[nodiscard]] std::optional<std::uint16_t> u16(std::uint64_t at) const {
    auto v = read(at, 2);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
  }
  [[nodiscard]] std::optional<std::uint32_t> u32(std::uint64_t at) const {
    auto v = read(at, 4);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
  }
  [[nodiscard]] std::optional<std::uint64_t> u64(std::uint64_t at) const { return read(at, 8); }
};

inline void write_bytes(std::uint8_t *p, std::uint64_t v, int n, bool big_endian) {
  for (int i = 0; i < n; ++i) {
    const int shift = 8 * (big_endian ? n - 1 - i : i);
    p[i] = static_cast<std::uint8_t>(v >> shift);
  }
}

inline std::uint32_t be32(const std::uint8_t *p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
inline std::uint16_t be16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

} // namespace codecs::detail
