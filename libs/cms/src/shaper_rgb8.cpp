#include "shaper_rgb8.hpp"

#include "pixel/sample_encoding.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cms {
namespace {

constexpr std::size_t kBlock = 256;

float clamp01(float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// out[i] = ((0 + m0*a[i]) + m1*b[i]) + m2*c[i] + offset
void matrix_row(const float *m, float offset, const float *a, const float *b, const float *c,
                float *out, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 m0 = _mm_set1_ps(m[0]), m1 = _mm_set1_ps(m[1]), m2 = _mm_set1_ps(m[2]);
  const __m128 off = _mm_set1_ps(offset), zero = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    __m128 acc = _mm_add_ps(zero, _mm_mul_ps(m0, _mm_loadu_ps(a + i)));
    acc = _mm_add_ps(acc, _mm_mul_ps(m1, _mm_loadu_ps(b + i)));
    acc = _mm_add_ps(acc, _mm_mul_ps(m2, _mm_loadu_ps(c + i)));
    _mm_storeu_ps(out + i, _mm_add_ps(acc, off));
  }
#endif
  for (; i < n; ++i) {
    float acc = 0.0f;
    acc += m[0] * a[i];
    acc += m[1] * b[i];
    acc += m[2] * c[i];
    out[i] = acc + offset;
  }
}

// Cell and fraction on the 4096-entry fourth-root grid; clamping maps NaN to 0.
void output_positions(const float *x, std::size_t n, std::int32_t *cell, float *fraction) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(4095.0f), last = _mm_set1_ps(4094.0f);
  for (; i + 4 <= n; i += 4) {
    // max(x, 0) returns its second operand for a NaN x.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(x + i), zero), one);
    const __m128 v = _mm_mul_ps(scale, _mm_sqrt_ps(_mm_sqrt_ps(clamped)));
    const __m128i c = _mm_cvttps_epi32(_mm_min_ps(v, last));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cell + i), c);
    _mm_storeu_ps(fraction + i, _mm_sub_ps(v, _mm_cvtepi32_ps(c)));
  }
#endif
  for (; i < n; ++i) {
    const float v = 4095.0f * std::sqrt(std::sqrt(clamp01(x[i])));
    const auto c = static_cast<std::int32_t>(std::min(v, 4094.0f));
    cell[i] = c;
    fraction[i] = v - static_cast<float>(c);
  }
}

void lerp_encode(const float *t, const std::int32_t *cell, const float *fraction, std::size_t n,
                 std::uint8_t *out, std::size_t stride) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  // color::encode_u8 on four values: clamp, scale, add a half, clamp, truncate (a NaN cannot
  // come out of the table).
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), levels = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  for (; i + 4 <= n; i += 4) {
    const std::int32_t *c = cell + i;
    const __m128 a = _mm_setr_ps(t[c[0]], t[c[1]], t[c[2]], t[c[3]]);
    const __m128 b = _mm_setr_ps(t[c[0] + 1], t[c[1] + 1], t[c[2] + 1], t[c[3] + 1]);
    const __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_loadu_ps(fraction + i)));
    __m128 e = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), levels);
    e = _mm_min_ps(_mm_max_ps(_mm_add_ps(e, half), zero), levels);
    alignas(16) std::int32_t codes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(codes), _mm_cvttps_epi32(e));
    for (std::size_t k = 0; k < 4; ++k)
      out[(i + k) * stride] = static_cast<std::uint8_t>(codes[k]);
  }
#endif
  for (; i < n; ++i) {
    const float a = t[cell[i]], b = t[cell[i] + 1];
    out[i * stride] = color::encode_u8(a + (b - a) * fraction[i]);
  }
}

} // namespace

void shaper_rgb8_run(const ShaperRgb8 &tables, const std::uint8_t *source,
                     std::size_t source_stride, std::uint8_t *destination,
                     std::size_t destination_stride, std::size_t pixels,
                     std::size_t extra) noexcept {
  float y[3][kBlock], x[kBlock], fraction[kBlock];
  std::int32_t cell[kBlock];
  for (std::size_t first = 0; first < pixels; first += kBlock) {
    const std::size_t n = std::min(kBlock, pixels - first);
    const std::uint8_t *s = source + first * source_stride;
    std::uint8_t *d = destination + first * destination_stride;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t *px = s + i * source_stride;
      y[0][i] = tables.input[0][px[0]];
      y[1][i] = tables.input[1][px[1]];
      y[2][i] = tables.input[2][px[2]];
    }
    for (std::size_t r = 0; r < 3; ++r) {
      matrix_row(tables.matrix + 3 * r, tables.offsets[r], y[0], y[1], y[2], x, n);
      output_positions(x, n, cell, fraction);
      lerp_encode(tables.output[r], cell, fraction, n, d + r, destination_stride);
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t e = 0; e < extra; ++e)
        d[i * destination_stride + 3 + e] = s[i * source_stride + 3 + e];
  }
}

} // namespace cms
