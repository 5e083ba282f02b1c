#pragma once
// A component of its own (pixel), so that colour management and colour maths both build on it.
//
// Stored samples <-> 32-bit float samples. Regions are exchanged as floats with a nominal range
// of 0..1 whatever the stored format:
//   U8   code 0..255,   float = code / 255
//   U16  code 0..65535, little-endian, float = code / 65535
//   F32  the float itself, little-endian, never clamped
// Encoding to U8/U16 clamps to 0..1 and rounds to the nearest code, halves up; NaN becomes 0.
// Lab is carried in 0..1 channels as L*/100, (a*+128)/255, (b*+128)/255.
//
// The whole-pixel functions check their buffer bounds and stop the program on a short buffer
// (a programming error: every buffer is sized from the same PixelFormat). The per-sample
// primitives below them are unchecked and meant for loops that already know their bounds.
// Nothing here allocates.

#include "base/contract.hpp"
#include "pixel/pixel_format.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace color {

// Clamp, scale, add a half, truncate. The NaN test comes first: a NaN passes both clamps and
// its conversion to an integer is undefined, so it is mapped to code 0 explicitly.
template <std::uint32_t Max> constexpr std::uint32_t encode_unorm(float v) noexcept {
  if (!(v == v))
    return 0;
  v = std::clamp(v, 0.0f, 1.0f);
  float e = v * static_cast<float>(Max);
  e = e + 0.5f;
  e = std::clamp(e, 0.0f, static_cast<float>(Max));
  return static_cast<std::uint32_t>(e);
}

constexpr std::uint8_t encode_u8(float v) noexcept {
  return static_cast<std::uint8_t>(encode_unorm<255>(v));
}

constexpr std::uint16_t encode_u16(float v) noexcept {
  return static_cast<std::uint16_t>(encode_unorm<65535>(v));
}

constexpr float decode_u8(std::uint8_t code) noexcept { return static_cast<float>(code) / 255.0f; }

constexpr float decode_u16(std::uint16_t code) noexcept {
  return static_cast<float>(code) / 65535.0f;
}

// Unchecked store/load of sample `i` of a pixel starting at `p`.
inline void store_sample(std::uint8_t *p, SampleFormat sample, std::size_t i, float v) noexcept {
  switch (sample) {
  case SampleFormat::U8:
    p[i] = encode_u8(v);
    return;
  case SampleFormat::U16: {
    const std::uint16_t c = encode_u16(v);
    p[2 * i] = static_cast<std::uint8_t>(c & 0xff);
    p[2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    return;
  }
  case SampleFormat::F32: {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (std::size_t b = 0; b < 4; ++b)
      p[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    return;
  }
  }
}

inline float load_sample(const std::uint8_t *p, SampleFormat sample, std::size_t i) noexcept {
  switch (sample) {
  case SampleFormat::U8:
    return decode_u8(p[i]);
  case SampleFormat::U16:
    return decode_u16(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
  case SampleFormat::F32: {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b)
      bits |= static_cast<std::uint32_t>(p[4 * i + b]) << (8 * b);
    return std::bit_cast<float>(bits);
  }
  }
  return 0.0f;
}

// Encodes min(values.size(), samples per pixel) samples into `out`; bytes after them are left
// as they were.
inline void encode_samples(const PixelFormat &format, std::span<const float> values,
                           std::span<std::uint8_t> out) noexcept {
  const std::size_t n = std::min(values.size(), format.samples_per_pixel());
  base::expects(out.size() >= n * format.bytes_per_sample(),
                "encode_samples: output buffer shorter than the samples to encode");
  for (std::size_t i = 0; i < n; ++i)
    store_sample(out.data(), format.sample, i, values[i]);
}

// Decodes sample number `index` of `bytes`.
inline float sample_to_f32(std::span<const std::uint8_t> bytes, SampleFormat sample,
                           std::size_t index) noexcept {
  base::expects(index < bytes.size() / sample_bytes(sample),
                "sample_to_f32: sample index beyond the buffer");
  return load_sample(bytes.data(), sample, index);
}

// Lab in 0..1 channels, the same mapping for colour values and stored samples.
constexpr float lab_l_to_unit(float l) noexcept { return l / 100.0f; }
constexpr float lab_ab_to_unit(float ab) noexcept { return (ab + 128.0f) / 255.0f; }
constexpr float unit_to_lab_l(float u) noexcept { return u * 100.0f; }
constexpr float unit_to_lab_ab(float u) noexcept { return u * 255.0f - 128.0f; }

} // namespace color
