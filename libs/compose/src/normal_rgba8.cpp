#include "normal_rgba8.hpp"

#include "normal_over.hpp"

#include "color/sample_encoding.hpp"

#include <array>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SORVANTA_AVX2_KERNEL 1
#endif

namespace compose::detail {
namespace {

// The SSE2 form, and the one-pixel rule for what is left.
void normal_over_rgba8_sse2(Pixel *t, const std::uint8_t *src, std::size_t n, const float *coverage,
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
    normal_four(unit(_mm_and_si128(v, byte)), unit(_mm_and_si128(_mm_srli_epi32(v, 8), byte)),
                unit(_mm_and_si128(_mm_srli_epi32(v, 16), byte)), _mm_mul_ps(a, o), t + i);
  }
#endif
  for (; i < n; ++i) {
    const std::uint8_t *p = src + 4 * i;
    const Pixel s{kU8[p[0]], kU8[p[1]], kU8[p[2]], kU8[p[3]]};
    const float a = coverage ? s[3] * coverage[i] : s[3];
    normal_pixel(t[i], s, a * opacity);
  }
}

#if defined(SORVANTA_AVX2_KERNEL)

// Transposes the 4 x 4 block in each 128-bit half: pixels k and k + 4 in, channels out.
__attribute__((target("avx2"))) inline void transpose_halves(__m256 &p0, __m256 &p1, __m256 &p2,
                                                             __m256 &p3) noexcept {
  const __m256 t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
  const __m256 t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
  p0 = _mm256_shuffle_ps(t0, t2, 0x44);
  p1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  p2 = _mm256_shuffle_ps(t1, t3, 0x44);
  p3 = _mm256_shuffle_ps(t1, t3, 0xEE);
}

__attribute__((target("avx2"))) inline __m256 load_pair(const Pixel *low,
                                                        const Pixel *high) noexcept {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low->data())),
                              _mm_loadu_ps(high->data()), 1);
}

__attribute__((target("avx2"))) inline void store_pair(Pixel *low, Pixel *high, __m256 v) noexcept {
  _mm_storeu_ps(low->data(), _mm256_castps256_ps128(v));
  _mm_storeu_ps(high->data(), _mm256_extractf128_ps(v, 1));
}

__attribute__((target("avx2"))) inline __m256 unit8(__m256i codes) noexcept {
  return _mm256_div_ps(_mm256_cvtepi32_ps(codes), _mm256_set1_ps(255.0f));
}

// The eight-pixel form: the lanes of normal_four, twice as wide.
__attribute__((target("avx2"))) void normal_over_rgba8_avx2(Pixel *t, const std::uint8_t *src,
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
    Pixel *p = t + i;
    __m256 tr = load_pair(p, p + 4), tg = load_pair(p + 1, p + 5);
    __m256 tb = load_pair(p + 2, p + 6), ta = load_pair(p + 3, p + 7);
    transpose_halves(tr, tg, tb, ta);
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
    transpose_halves(orr, og, ob, oa);
    store_pair(p, p + 4, orr);
    store_pair(p + 1, p + 5, og);
    store_pair(p + 2, p + 6, ob);
    store_pair(p + 3, p + 7, oa);
  }
  normal_over_rgba8_sse2(t + i, src + 4 * i, n - i, coverage ? coverage + i : nullptr, opacity);
}

bool has_avx2() noexcept {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#endif

} // namespace

void normal_over_rgba8(Pixel *t, const std::uint8_t *src, std::size_t n, const float *coverage,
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
