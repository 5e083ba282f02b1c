#pragma once
// Row-segment conversion between stored samples and floats, the inner loop of every region
// read and write. Same values as pixel/sample_encoding.hpp, sample by sample.

#include "pixel/sample_encoding.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster::detail {

inline constexpr std::array<float, 256> u8_to_float = [] {
  std::array<float, 256> t{};
  for (std::size_t c = 0; c < 256; ++c)
    t[c] = color::decode_u8(static_cast<std::uint8_t>(c));
  return t;
}();

// The encoding of color::encode_unorm written without branches, so the loops vectorise; NaN
// fails both comparisons and becomes 0. The clamped value lies in 0.5..Max, so the signed
// conversion (which vectorises, unlike the unsigned one) truncates exactly the same.
template <std::int32_t Max> inline std::int32_t encode_unorm_fast(float v) noexcept {
  float c = 0.0f < v ? v : 0.0f;
  c = c < 1.0f ? c : 1.0f;
  float e = c * static_cast<float>(Max);
  e = e + 0.5f;
  e = e < static_cast<float>(Max) ? e : static_cast<float>(Max);
  return static_cast<std::int32_t>(e);
}

#if defined(__SSE2__)
// Four samples at a time with the same clamp, scale, half and truncation as the scalar rule;
// max_ps returns its second operand for a NaN first operand, so NaN becomes 0.
inline __m128i encode_unorm4(const float *src, float max) noexcept {
  __m128 v = _mm_max_ps(_mm_loadu_ps(src), _mm_setzero_ps());
  v = _mm_min_ps(v, _mm_set1_ps(1.0f));
  v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(max)), _mm_set1_ps(0.5f));
  v = _mm_min_ps(v, _mm_set1_ps(max));
  return _mm_cvttps_epi32(v);
}

inline std::size_t encode_u8_simd(const float *src, std::size_t count, std::uint8_t *dst) noexcept {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a =
        _mm_packs_epi32(encode_unorm4(src + i, 255.0f), encode_unorm4(src + i + 4, 255.0f));
    const __m128i b =
        _mm_packs_epi32(encode_unorm4(src + i + 8, 255.0f), encode_unorm4(src + i + 12, 255.0f));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(a, b));
  }
  return i;
}

inline std::size_t encode_u16_simd(const float *src, std::size_t count,
                                   std::uint8_t *dst) noexcept {
  // Codes 0..65535 are shifted into the signed 16-bit range for the saturating pack and back.
  const __m128i bias32 = _mm_set1_epi32(32768);
  const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i lo = _mm_sub_epi32(encode_unorm4(src + i, 65535.0f), bias32);
    const __m128i hi = _mm_sub_epi32(encode_unorm4(src + i + 4, 65535.0f), bias32);
    const __m128i codes = _mm_xor_si128(_mm_packs_epi32(lo, hi), bias16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), codes); // little-endian only
  }
  return i;
}
#endif

#if defined(__SSE2__)
// Sixteen codes at a time; the division is the exact IEEE quotient, as in color::decode_u8.
inline std::size_t decode_u8_simd(const std::uint8_t *src, std::size_t count, float *dst) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128 scale = _mm_set1_ps(255.0f);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k)
      _mm_storeu_ps(dst + i + 4 * k, _mm_div_ps(_mm_cvtepi32_ps(words[k]), scale));
  }
  return i;
}
#endif

inline void decode_row(const std::uint8_t *src, color::SampleFormat sample, std::size_t count,
                       float *dst) noexcept {
  switch (sample) {
  case color::SampleFormat::U8: {
    std::size_t i = 0;
#if defined(__SSE2__)
    i = decode_u8_simd(src, count, dst);
#endif
    for (; i < count; ++i)
      dst[i] = u8_to_float[src[i]];
    return;
  }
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
  case color::SampleFormat::U8: {
    std::size_t i = 0;
#if defined(__SSE2__)
    i = encode_u8_simd(src, count, dst);
#endif
    for (; i < count; ++i)
      dst[i] = static_cast<std::uint8_t>(encode_unorm_fast<255>(src[i]));
    return;
  }
  case color::SampleFormat::U16: {
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little)
      i = encode_u16_simd(src, count, dst);
#endif
    for (; i < count; ++i) {
      const std::int32_t code = encode_unorm_fast<65535>(src[i]);
      dst[2 * i] = static_cast<std::uint8_t>(code & 0xff);
      dst[2 * i + 1] = static_cast<std::uint8_t>(code >> 8);
    }
    return;
  }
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
