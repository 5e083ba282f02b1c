#pragma once
// Row-segment conversion between stored samples and floats, the inner loop of every region
// read and write. Same values as color/sample_encoding.hpp, sample by sample.

#include "color/sample_encoding.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace raster::detail {

inline constexpr std::array<float, 256> u8_to_float = [] {
  std::array<float, 256> t{};
  for (std::size_t c = 0; c < 256; ++c)
    t[c] = color::decode_u8(static_cast<std::uint8_t>(c));
  return t;
}();

// The encoding of color::encode_unorm written without branches, so the loops vectorise; NaN
// fails both comparisons and becomes 0.
template <std::uint32_t Max> inline std::uint32_t encode_unorm_fast(float v) noexcept {
  float c = 0.0f < v ? v : 0.0f;
  c = c < 1.0f ? c : 1.0f;
  float e = c * static_cast<float>(Max);
  e = e + 0.5f;
  e = e < static_cast<float>(Max) ? e : static_cast<float>(Max);
  return static_cast<std::uint32_t>(e);
}

inline void decode_row(const std::uint8_t *src, color::SampleFormat sample, std::size_t count,
                       float *dst) noexcept {
  switch (sample) {
  case color::SampleFormat::U8:
    for (std::size_t i = 0; i < count; ++i)
      dst[i] = u8_to_float[src[i]];
    return;
  case color::SampleFormat::U16:
    for (std::size_t i = 0; i < count; ++i) {
      const auto code = static_cast<std::uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
      dst[i] = static_cast<float>(code) / 65535.0f;
    }
    return;
  case color::SampleFormat::F32:
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(dst, src, count * 4);
    } else {
      for (std::size_t i = 0; i < count; ++i)
        dst[i] = color::load_sample(src, sample, i);
    }
    return;
  }
}

inline void encode_row(const float *src, color::SampleFormat sample, std::size_t count,
                       std::uint8_t *dst) noexcept {
  switch (sample) {
  case color::SampleFormat::U8:
    for (std::size_t i = 0; i < count; ++i)
      dst[i] = static_cast<std::uint8_t>(encode_unorm_fast<255>(src[i]));
    return;
  case color::SampleFormat::U16:
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t code = encode_unorm_fast<65535>(src[i]);
      dst[2 * i] = static_cast<std::uint8_t>(code & 0xff);
      dst[2 * i + 1] = static_cast<std::uint8_t>(code >> 8);
    }
    return;
  case color::SampleFormat::F32:
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(dst, src, count * 4);
    } else {
      for (std::size_t i = 0; i < count; ++i)
        color::store_sample(dst, sample, i, src[i]);
    }
    return;
  }
}

} // namespace raster::detail
