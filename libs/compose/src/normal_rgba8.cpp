#include "normal_rgba8.hpp"

#include "normal_over.hpp"

#include "pixel/sample_encoding.hpp"

#include <array>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SORVANTA_AVX2_KERNEL 1
#endif

namespace compose::detail {
namespace {

// The SSE2 form, and the one-pixel rule for what is left.
void normal_over_rgba8_sse2(Planes t, const std::uint8_t *src, std::size_t n, const float *coverage,
                            float opacity) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Whole codes divided by 255 in single precision: the same correctly rounded values as the
  // table.
  const __m128i byte = _mm_set1_epi32(0xff);
  const __m128 levels = _mm_set1_ps(255.0f);
  const __m128 o = _mm_set1_ps(opacity);
  const auto unit = [&](__m128i codes) { return _mm_div_ps(_mm_cvtepi32_ps(codes), levels); };
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i));
    const __m128i alpha = _mm_srli_epi32(v, 24);
    // Four transparent pixels leave the tile as it is, whatever the coverage.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF)
      continue;
    __m128 a = unit(alpha);
    if (coverage)
      a = _mm_mul_ps(a, _mm_loadu_ps(coverage + i));
    __m128 tr = _mm_loadu_ps(t.r + i), tg = _mm_loadu_ps(t.g + i);
    __m128 tb = _mm_loadu_ps(t.b + i), ta = _mm_loadu_ps(t.a + i);
    if (!normal_lanes(unit(_mm_and_si128(v, byte)), unit(_mm_and_si128(_mm_srli_epi32(v, 8), byte)),
                      unit(_mm_and_si128(_mm_srli_epi32(v, 16), byte)), _mm_mul_ps(a, o), tr, tg,
                      tb, ta))
      continue;
    _mm_storeu_ps(t.r + i, tr);
    _mm_storeu_ps(t.g + i, tg);
    _mm_storeu_ps(t.b + i, tb);
    _mm_storeu_ps(t.a + i, ta);
  }
#endif
  for (; i < n; ++i) {
    const std::uint8_t *p = src + 4 * i;
    const Pixel s{kU8[p[0]], kU8[p[1]], kU8[p[2]], kU8[p[3]]};
    const float a = coverage ? s[3] * coverage[i] : s[3];
    Pixel out{t.r[i], t.g[i], t.b[i], t.a[i]};
    normal_pixel(out, s, a * opacity);
    t.r[i] = out[0];
    t.g[i] = out[1];
    t.b[i] = out[2];
    t.a[i] = out[3];
  }
}

#if defined(SORVANTA_AVX2_KERNEL)

__attribute__((target("avx2"))) inline __m256 unit8(__m256i codes) noexcept {
  return _mm256_div_ps(_mm256_cvtepi32_ps(codes), _mm256_set1_ps(255.0f));
}

// The eight-pixel form: the lanes of normal_lanes, twice as wide.
__attribute__((target("avx2"))) void normal_over_rgba8_avx2(Planes t, const std::uint8_t *src,
                                                            std::size_t n, const float *coverage,
                                                            float opacity) noexcept {
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256 o = _mm256_set1_ps(opacity);
  const __m256 one = _mm256_set1_ps(1);
  const __m256 zero = _mm256_setzero_ps();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 4 * i));
    const __m256i alpha = _mm256_srli_epi32(v, 24);
    if (_mm256_testz_si256(alpha, alpha))
      continue;
    __m256 sa = unit8(alpha);
    if (coverage)
      sa = _mm256_mul_ps(sa, _mm256_loadu_ps(coverage + i));
    const __m256 c = _mm256_mul_ps(sa, o);
    const __m256 touched = _mm256_cmp_ps(c, zero, _CMP_GT_OQ);
    const int touched_bits = _mm256_movemask_ps(touched);
    if (touched_bits == 0)
      continue;
    const __m256 tr = _mm256_loadu_ps(t.r + i), tg = _mm256_loadu_ps(t.g + i);
    const __m256 tb = _mm256_loadu_ps(t.b + i), ta = _mm256_loadu_ps(t.a + i);
    const __m256 e = _mm256_mul_ps(_mm256_sub_ps(one, c), ta);
    const __m256 a = _mm256_add_ps(c, e);
    const __m256 whole = _mm256_cmp_ps(a, one, _CMP_EQ_OQ);
    const __m256 live = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
    __m256 orr =
        _mm256_add_ps(_mm256_mul_ps(c, unit8(_mm256_and_si256(v, byte))), _mm256_mul_ps(e, tr));
    __m256 og =
        _mm256_add_ps(_mm256_mul_ps(c, unit8(_mm256_and_si256(_mm256_srli_epi32(v, 8), byte))),
                      _mm256_mul_ps(e, tg));
    __m256 ob =
        _mm256_add_ps(_mm256_mul_ps(c, unit8(_mm256_and_si256(_mm256_srli_epi32(v, 16), byte))),
                      _mm256_mul_ps(e, tb));
    __m256 oa = a;
    if (touched_bits != 0xFF || _mm256_movemask_ps(whole) != 0xFF) {
      const __m256 inv = _mm256_div_ps(one, a);
      orr = _mm256_blendv_ps(_mm256_mul_ps(orr, inv), orr, whole);
      og = _mm256_blendv_ps(_mm256_mul_ps(og, inv), og, whole);
      ob = _mm256_blendv_ps(_mm256_mul_ps(ob, inv), ob, whole);
      if (touched_bits != 0xFF || _mm256_movemask_ps(live) != 0xFF) {
        orr = _mm256_blendv_ps(tr, _mm256_and_ps(live, orr), touched);
        og = _mm256_blendv_ps(tg, _mm256_and_ps(live, og), touched);
        ob = _mm256_blendv_ps(tb, _mm256_and_ps(live, ob), touched);
        oa = _mm256_blendv_ps(ta, _mm256_and_ps(live, oa), touched);
      }
    }
    _mm256_storeu_ps(t.r + i, orr);
    _mm256_storeu_ps(t.g + i, og);
    _mm256_storeu_ps(t.b + i, ob);
    _mm256_storeu_ps(t.a + i, oa);
  }
  normal_over_rgba8_sse2(t.at(i), src + 4 * i, n - i, coverage ? coverage + i : nullptr, opacity);
}

bool has_avx2() noexcept {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#endif

} // namespace

void to_planes(const Pixel *pixels, std::size_t n, Planes planes) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    planes.r[i] = pixels[i][0];
    planes.g[i] = pixels[i][1];
    planes.b[i] = pixels[i][2];
    planes.a[i] = pixels[i][3];
  }
}

void from_planes(Planes planes, std::size_t n, Pixel *pixels) noexcept {
  for (std::size_t i = 0; i < n; ++i)
    pixels[i] = {planes.r[i], planes.g[i], planes.b[i], planes.a[i]};
}

void normal_over_rgba8(Planes t, const std::uint8_t *src, std::size_t n, const float *coverage,
                       float opacity) noexcept {
#if defined(SORVANTA_AVX2_KERNEL)
  if (has_avx2()) {
    normal_over_rgba8_avx2(t, src, n, coverage, opacity);
    return;
  }
#endif
  normal_over_rgba8_sse2(t, src, n, coverage, opacity);
}

} // namespace compose::detail
