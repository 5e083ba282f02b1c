#pragma once
// Plain Normal compositing of straight-alpha source pixels onto tile pixels, the compositor's
// commonest loop. With c = the source alpha times the opacity: nothing changes where c ≤ 0;
// otherwise e = (1 − c)·tile alpha, A = c + e, and the pixel becomes colour (c·s + e·t)/A with
// alpha A, without the division where A is exactly 1, or (0, 0, 0, 0) where A ≤ 0.
//
// The four-pixel form (SSE2) runs the same single-precision operations in the same order as the
// one-pixel form, lane by lane, and picks the same case per pixel, so both give the same bits.

#include "compose/rgba_image.hpp"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace compose::detail {

inline void normal_pixel(Pixel &t, const Pixel &s, float c) noexcept {
  if (!(c > 0))
    return;
  const float e = (1 - c) * t[3];
  const float a = c + e;
  if (a == 1) {
    t = {c * s[0] + e * t[0], c * s[1] + e * t[1], c * s[2] + e * t[2], 1};
    return;
  }
  if (!(a > 0)) {
    t = {0, 0, 0, 0};
    return;
  }
  const float inv = 1 / a;
  t = {(c * s[0] + e * t[0]) * inv, (c * s[1] + e * t[1]) * inv, (c * s[2] + e * t[2]) * inv, a};
}

#if defined(__SSE2__)

inline __m128 select_ps(__m128 mask, __m128 yes, __m128 no) noexcept {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// The rule on four pixels held channel by channel: source red, green, blue and each pixel's c
// over the tile channels, which take the results. False (and nothing written) when no pixel is
// touched. Where all four pixels take the same case the selects are left out.
inline bool normal_lanes(__m128 r, __m128 g, __m128 b, __m128 c, __m128 &tr, __m128 &tg, __m128 &tb,
                         __m128 &ta) noexcept {
  const __m128 zero = _mm_setzero_ps();
  const __m128 touched = _mm_cmpgt_ps(c, zero);
  const int touched_bits = _mm_movemask_ps(touched);
  if (touched_bits == 0)
    return false;
  const __m128 one = _mm_set1_ps(1);
  const __m128 e = _mm_mul_ps(_mm_sub_ps(one, c), ta);
  const __m128 a = _mm_add_ps(c, e);
  const __m128 whole = _mm_cmpeq_ps(a, one);
  const __m128 live = _mm_cmpgt_ps(a, zero);
  __m128 orr = _mm_add_ps(_mm_mul_ps(c, r), _mm_mul_ps(e, tr));
  __m128 og = _mm_add_ps(_mm_mul_ps(c, g), _mm_mul_ps(e, tg));
  __m128 ob = _mm_add_ps(_mm_mul_ps(c, b), _mm_mul_ps(e, tb));
  __m128 oa = a;
  if (touched_bits != 0xF || _mm_movemask_ps(whole) != 0xF) {
    const __m128 inv = _mm_div_ps(one, a);
    orr = select_ps(whole, orr, _mm_mul_ps(orr, inv));
    og = select_ps(whole, og, _mm_mul_ps(og, inv));
    ob = select_ps(whole, ob, _mm_mul_ps(ob, inv));
    if (touched_bits != 0xF || _mm_movemask_ps(live) != 0xF) {
      orr = select_ps(touched, _mm_and_ps(live, orr), tr);
      og = select_ps(touched, _mm_and_ps(live, og), tg);
      ob = select_ps(touched, _mm_and_ps(live, ob), tb);
      oa = select_ps(touched, _mm_and_ps(live, oa), ta);
    }
  }
  tr = orr;
  tg = og;
  tb = ob;
  ta = oa;
  return true;
}

// The same onto the four tile pixels at `t`.
inline void normal_four(__m128 r, __m128 g, __m128 b, __m128 c, Pixel *t) noexcept {
  __m128 tr = _mm_loadu_ps(t[0].data());
  __m128 tg = _mm_loadu_ps(t[1].data());
  __m128 tb = _mm_loadu_ps(t[2].data());
  __m128 ta = _mm_loadu_ps(t[3].data());
  _MM_TRANSPOSE4_PS(tr, tg, tb, ta);
  if (!normal_lanes(r, g, b, c, tr, tg, tb, ta))
    return;
  _MM_TRANSPOSE4_PS(tr, tg, tb, ta);
  _mm_storeu_ps(t[0].data(), tr);
  _mm_storeu_ps(t[1].data(), tg);
  _mm_storeu_ps(t[2].data(), tb);
  _mm_storeu_ps(t[3].data(), ta);
}

#endif

// Float source pixels at one opacity onto the tile, over the shorter of the two.
inline void normal_over(Pixel *t, const Pixel *s, std::size_t n, float opacity) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 o = _mm_set1_ps(opacity);
  for (; i + 4 <= n; i += 4) {
    __m128 r = _mm_loadu_ps(s[i].data());
    __m128 g = _mm_loadu_ps(s[i + 1].data());
    __m128 b = _mm_loadu_ps(s[i + 2].data());
    __m128 a = _mm_loadu_ps(s[i + 3].data());
    _MM_TRANSPOSE4_PS(r, g, b, a);
    normal_four(r, g, b, _mm_mul_ps(a, o), t + i);
  }
#endif
  for (; i < n; ++i)
    normal_pixel(t[i], s[i], s[i][3] * opacity);
}

} // namespace compose::detail
