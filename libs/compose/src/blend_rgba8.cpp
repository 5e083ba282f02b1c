#include "blend_rgba8.hpp"

#include "compose/psblend.hpp"
#include "compose/thread_flags.hpp"

#include "blend_lanes.hpp"

namespace compose::detail {
namespace {

using color::BlendMode;

#if defined(__SSE2__)

// The one-pixel rule, for the pixels the lanes leave and the end of the row.
template <BlendMode M>
void blend_pixel(Planes t, std::size_t i, const std::uint8_t *p, const float *coverage,
                 float opacity) noexcept {
  Pixel s{kU8[p[0]], kU8[p[1]], kU8[p[2]], kU8[p[3]]};
  if (coverage)
    s[3] *= coverage[i];
  if (!(s[3] > 0))
    return;
  const Pixel out = psblend::composite(M, {t.r[i], t.g[i], t.b[i], t.a[i]}, s, opacity);
  t.r[i] = out[0];
  t.g[i] = out[1];
  t.b[i] = out[2];
  t.a[i] = out[3];
}

template <BlendMode M>
void blend_run_rgba8(Planes t, const std::uint8_t *src, std::size_t n, const float *coverage,
                     float opacity) noexcept {
  const __m128i byte = _mm_set1_epi32(0xff);
  const __m128 levels = _mm_set1_ps(255.0f);
  const __m128 o = _mm_set1_ps(opacity);
  const __m128 limit =
      _mm_set1_ps(thread_flags().float_document ? color::kUnboundedLimit : color::kDisplayLimit);
  const auto unit = [&](__m128i codes) { return _mm_div_ps(_mm_cvtepi32_ps(codes), levels); };
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i));
    const __m128i alpha = _mm_srli_epi32(v, 24);
    // Four transparent pixels leave the row as it is, whatever the coverage.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF)
      continue;
    __m128 sa = unit(alpha);
    if (coverage)
      sa = _mm_mul_ps(sa, _mm_loadu_ps(coverage + i));
    const Rgb4 s{unit(_mm_and_si128(v, byte)), unit(_mm_and_si128(_mm_srli_epi32(v, 8), byte)),
                 unit(_mm_and_si128(_mm_srli_epi32(v, 16), byte))};
    Rgb4 b{_mm_loadu_ps(t.r + i), _mm_loadu_ps(t.g + i), _mm_loadu_ps(t.b + i)};
    __m128 ba = _mm_loadu_ps(t.a + i);
    if (!composite_lanes<M>(s, sa, o, limit, b, ba)) {
      for (std::size_t k = i; k < i + 4; ++k)
        blend_pixel<M>(t, k, src + 4 * k, coverage, opacity);
      continue;
    }
    _mm_storeu_ps(t.r + i, b.r);
    _mm_storeu_ps(t.g + i, b.g);
    _mm_storeu_ps(t.b + i, b.b);
    _mm_storeu_ps(t.a + i, ba);
  }
  for (; i < n; ++i)
    blend_pixel<M>(t, i, src + 4 * i, coverage, opacity);
}

#endif

} // namespace

bool blends_over_rgba8(BlendMode mode) noexcept {
#if defined(__SSE2__)
  return with_blend_lanes(mode, []<BlendMode>() {});
#else
  (void)mode;
  return false;
#endif
}

void blend_over_rgba8(BlendMode mode, Planes t, const std::uint8_t *src, std::size_t n,
                      const float *coverage, float opacity) noexcept {
#if defined(__SSE2__)
  (void)with_blend_lanes(mode,
                         [&]<BlendMode M>() { blend_run_rgba8<M>(t, src, n, coverage, opacity); });
#else
  (void)mode, (void)t, (void)src, (void)n, (void)coverage, (void)opacity;
#endif
}

} // namespace compose::detail
