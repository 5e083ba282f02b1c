#pragma once
// The blend modes of `psblend::composite` on four pixels at once, held channel by channel, for
// the modes whose formula is a handful of arithmetic steps. Each lane runs the single-precision
// operations of the one-pixel rule in the same order, so the lanes give the same bits; where
// that cannot be promised (a NaN sample, zeros of two signs meeting in a minimum or maximum,
// a whole-colour blend that overflows) `composite_lanes` reports it and the caller blends those
// four pixels one by one instead.

#include "color/blend_mode.hpp"

#if defined(__SSE2__)

#include "normal_over.hpp"

#include <emmintrin.h>
#include <limits>
#include <xmmintrin.h>

namespace compose::detail {

using color::BlendMode;

// Calls fn.template operator()<M>() with the mode as a constant; false, without calling, for a
// mode that has no lane form.
template <class Fn> bool with_blend_lanes(BlendMode mode, Fn &&fn) {
  switch (mode) {
#define SORVANTA_LANE_MODE(m)                                                                      \
  case BlendMode::m:                                                                               \
    fn.template operator()<BlendMode::m>();                                                        \
    return true;
    SORVANTA_LANE_MODE(Darken)
    SORVANTA_LANE_MODE(Multiply)
    SORVANTA_LANE_MODE(LinearBurn)
    SORVANTA_LANE_MODE(Lighten)
    SORVANTA_LANE_MODE(Screen)
    SORVANTA_LANE_MODE(LinearDodge)
    SORVANTA_LANE_MODE(Overlay)
    SORVANTA_LANE_MODE(SoftLight)
    SORVANTA_LANE_MODE(HardLight)
    SORVANTA_LANE_MODE(LinearLight)
    SORVANTA_LANE_MODE(PinLight)
    SORVANTA_LANE_MODE(Difference)
    SORVANTA_LANE_MODE(Exclusion)
    SORVANTA_LANE_MODE(Subtract)
    SORVANTA_LANE_MODE(Negation)
    SORVANTA_LANE_MODE(Color)
    SORVANTA_LANE_MODE(Luminosity)
#undef SORVANTA_LANE_MODE
  default:
    return false;
  }
}

// Three channels of four pixels.
struct Rgb4 {
  __m128 r, g, b;
};

namespace lanes {

inline __m128 ones() noexcept { return _mm_set1_ps(1); }
inline __m128 twos() noexcept { return _mm_set1_ps(2); }
inline __m128 halves() noexcept { return _mm_set1_ps(0.5f); }

// std::min(a, b) and std::max(a, b): b when b is below (above) a, else a.
inline __m128 std_min(__m128 a, __m128 b) noexcept { return _mm_min_ps(b, a); }
inline __m128 std_max(__m128 a, __m128 b) noexcept { return _mm_max_ps(b, a); }

inline __m128 abs(__m128 v) noexcept {
  return _mm_andnot_ps(_mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u))), v);
}

// Lanes where a and b compare equal but differ in their bits (+0 against -0): the C library's
// fmin and fmax may pick either, so these lanes go one by one.
inline __m128 signed_zero_tie(__m128 a, __m128 b) noexcept {
  const __m128 same_bits =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
  return _mm_andnot_ps(same_bits, _mm_cmpeq_ps(a, b));
}

inline __m128 finite(__m128 v) noexcept {
  return _mm_cmplt_ps(abs(v), _mm_set1_ps(std::numeric_limits<float>::infinity()));
}

// One channel of a separable mode (color::blend_channel); `odd` collects lanes to redo.
template <BlendMode M> inline __m128 channel(__m128 cb, __m128 cs, __m128 limit, __m128 &odd) {
  const __m128 one = ones(), two = twos();
  if constexpr (M == BlendMode::Darken) {
    odd = _mm_or_ps(odd, signed_zero_tie(cb, cs));
    return _mm_min_ps(cb, cs);
  } else if constexpr (M == BlendMode::Multiply) {
    return _mm_mul_ps(cb, cs);
  } else if constexpr (M == BlendMode::LinearBurn) {
    return std_max(_mm_setzero_ps(), _mm_sub_ps(_mm_add_ps(cb, cs), one));
  } else if constexpr (M == BlendMode::Lighten) {
    odd = _mm_or_ps(odd, signed_zero_tie(cb, cs));
    return _mm_max_ps(cb, cs);
  } else if constexpr (M == BlendMode::Screen) {
    return _mm_sub_ps(_mm_add_ps(cb, cs), _mm_mul_ps(cb, cs));
  } else if constexpr (M == BlendMode::LinearDodge) {
    return std_min(_mm_add_ps(cb, cs), limit);
  } else if constexpr (M == BlendMode::Overlay) {
    const __m128 low = _mm_mul_ps(cb, _mm_mul_ps(two, cs));
    const __m128 k = _mm_sub_ps(_mm_mul_ps(two, cb), one);
    const __m128 high = _mm_sub_ps(_mm_add_ps(cs, k), _mm_mul_ps(k, cs));
    return select_ps(_mm_cmple_ps(cb, halves()), low, high);
  } else if constexpr (M == BlendMode::SoftLight) {
    const __m128 two_cs = _mm_mul_ps(two, cs);
    const __m128 low = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, two_cs), cb), cb),
                                  _mm_mul_ps(_mm_mul_ps(two, cb), cs));
    const __m128 root = _mm_sqrt_ps(std_max(cb, _mm_setzero_ps()));
    const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(two_cs, one), root),
                                   _mm_mul_ps(_mm_mul_ps(two, cb), _mm_sub_ps(one, cs)));
    return select_ps(_mm_cmple_ps(cs, halves()), low, high);
  } else if constexpr (M == BlendMode::HardLight) {
    const __m128 low = _mm_mul_ps(_mm_mul_ps(two, cb), cs);
    const __m128 k = _mm_sub_ps(_mm_mul_ps(two, cs), one);
    const __m128 high = _mm_sub_ps(_mm_add_ps(cb, k), _mm_mul_ps(k, cb));
    return select_ps(_mm_cmple_ps(cs, halves()), low, high);
  } else if constexpr (M == BlendMode::LinearLight) {
    const __m128 v = _mm_sub_ps(_mm_add_ps(cb, _mm_mul_ps(two, cs)), one);
    return std_min(std_max(v, _mm_setzero_ps()), one);
  } else if constexpr (M == BlendMode::PinLight) {
    const __m128 two_cs = _mm_mul_ps(two, cs);
    const __m128 dark = _mm_sub_ps(two_cs, one);
    const __m128 low_half = _mm_cmple_ps(cs, halves());
    odd = _mm_or_ps(odd, _mm_and_ps(low_half, signed_zero_tie(cb, two_cs)));
    odd = _mm_or_ps(odd, _mm_andnot_ps(low_half, signed_zero_tie(cb, dark)));
    return select_ps(low_half, _mm_min_ps(cb, two_cs), _mm_max_ps(cb, dark));
  } else if constexpr (M == BlendMode::Difference) {
    return abs(_mm_sub_ps(cb, cs));
  } else if constexpr (M == BlendMode::Exclusion) {
    return _mm_sub_ps(_mm_add_ps(cb, cs), _mm_mul_ps(_mm_mul_ps(two, cb), cs));
  } else if constexpr (M == BlendMode::Subtract) {
    return std_max(_mm_setzero_ps(), _mm_sub_ps(cb, cs));
  } else {
    static_assert(M == BlendMode::Negation);
    return _mm_sub_ps(one, abs(_mm_sub_ps(_mm_sub_ps(one, cb), cs)));
  }
}

inline __m128 lum(const Rgb4 &c) noexcept {
  return _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.3f), c.r), _mm_mul_ps(_mm_set1_ps(0.59f), c.g)),
      _mm_mul_ps(_mm_set1_ps(0.11f), c.b));
}

// color::set_lum on four colours. Lanes whose moved colour is not finite are marked odd: the
// library's fmin and fmax step over NaN where the lanes would not.
[[gnu::always_inline]] inline Rgb4 set_lum(const Rgb4 &colour, __m128 to, __m128 limit,
                                           __m128 &odd) noexcept {
  const __m128 d = _mm_sub_ps(to, lum(colour));
  Rgb4 c{_mm_add_ps(colour.r, d), _mm_add_ps(colour.g, d), _mm_add_ps(colour.b, d)};
  odd = _mm_or_ps(odd, _mm_xor_ps(_mm_and_ps(_mm_and_ps(finite(c.r), finite(c.g)), finite(c.b)),
                                  _mm_castsi128_ps(_mm_set1_epi32(-1))));
  const __m128 l = lum(c);
  const __m128 n = _mm_min_ps(_mm_min_ps(c.r, c.g), c.b);
  const __m128 x = _mm_max_ps(_mm_max_ps(c.r, c.g), c.b);
  const __m128 zero = _mm_setzero_ps();
  const auto pull = [&](__m128 when, __m128 scaled, __m128 num, __m128 den) {
    // Where `when`: scaled lanes move towards l by num / den, the others collapse onto l. Most
    // colours need neither clip, so the divisions are skipped when no lane does.
    if (_mm_movemask_ps(when) == 0)
      return;
    const auto move = [&](__m128 v) {
      const __m128 moved = _mm_add_ps(l, _mm_div_ps(_mm_mul_ps(_mm_sub_ps(v, l), num), den));
      return select_ps(when, select_ps(scaled, moved, l), v);
    };
    c = {move(c.r), move(c.g), move(c.b)};
  };
  const __m128 under = _mm_cmplt_ps(n, zero);
  pull(under, _mm_and_ps(_mm_cmpgt_ps(l, zero), _mm_cmpgt_ps(_mm_sub_ps(l, n), zero)), l,
       _mm_sub_ps(l, n));
  const __m128 over = _mm_cmpgt_ps(x, limit);
  pull(over, _mm_and_ps(_mm_cmpgt_ps(limit, l), _mm_cmpgt_ps(_mm_sub_ps(x, l), zero)),
       _mm_sub_ps(limit, l), _mm_sub_ps(x, l));
  return c;
}

template <BlendMode M>
inline Rgb4 blend(const Rgb4 &b, const Rgb4 &s, __m128 limit, __m128 &odd) noexcept {
  if constexpr (M == BlendMode::Color)
    return set_lum(s, lum(b), limit, odd);
  else if constexpr (M == BlendMode::Luminosity)
    return set_lum(b, lum(s), limit, odd);
  else
    return {channel<M>(b.r, s.r, limit, odd), channel<M>(b.g, s.g, limit, odd),
            channel<M>(b.b, s.b, limit, odd)};
}

inline __m128 any_nan(__m128 a, __m128 b, __m128 c, __m128 d) noexcept {
  return _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(a, a), _mm_cmpunord_ps(b, b)),
                   _mm_or_ps(_mm_cmpunord_ps(c, c), _mm_cmpunord_ps(d, d)));
}

} // namespace lanes

// `psblend::composite` of four source pixels (colour `s`, alpha `sa`, skipped where sa ≤ 0) at
// `opacity` onto four backdrop pixels (`b`, `ba`), which take the result. False, with nothing
// written, when some touched lane must be blended one pixel at a time.
template <BlendMode M>
[[gnu::always_inline]] inline bool composite_lanes(const Rgb4 &s, __m128 sa, __m128 opacity,
                                                   __m128 limit, Rgb4 &b, __m128 &ba) noexcept {
  const __m128 zero = _mm_setzero_ps(), one = lanes::ones();
  const __m128 candidate = _mm_cmpgt_ps(sa, zero);
  if (_mm_movemask_ps(candidate) == 0)
    return true;
  const __m128 as = _mm_mul_ps(opacity, sa);
  const __m128 touched = _mm_and_ps(candidate, _mm_cmpgt_ps(as, zero));
  __m128 odd = _mm_or_ps(lanes::any_nan(s.r, s.g, s.b, as), lanes::any_nan(b.r, b.g, b.b, ba));
  const Rgb4 bl = lanes::blend<M>(b, s, limit, odd);
  if (_mm_movemask_ps(_mm_and_ps(odd, candidate)) != 0)
    return false;
  const int touched_bits = _mm_movemask_ps(touched);
  if (touched_bits == 0)
    return true;
  const __m128 e = _mm_mul_ps(_mm_sub_ps(one, as), ba);
  const __m128 ao = _mm_add_ps(as, e);
  const __m128 wbl = _mm_mul_ps(ba, as), ws = _mm_mul_ps(_mm_sub_ps(one, ba), as);
  // Dividing by an alpha of exactly 1 changes nothing, so opaque results skip the divisions.
  const bool whole = _mm_movemask_ps(_mm_cmpeq_ps(ao, one)) == 0xF;
  const auto mix = [&](__m128 x, __m128 sc, __m128 bc) {
    const __m128 sum =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wbl, x), _mm_mul_ps(ws, sc)), _mm_mul_ps(e, bc));
    return whole ? sum : _mm_div_ps(sum, ao);
  };
  Rgb4 out{mix(bl.r, s.r, b.r), mix(bl.g, s.g, b.g), mix(bl.b, s.b, b.b)};
  __m128 oa = ao;
  const __m128 live = _mm_cmpgt_ps(ao, zero);
  if (touched_bits != 0xF || _mm_movemask_ps(live) != 0xF) {
    // Untouched lanes keep the backdrop; touched lanes with no alpha left become (0, 0, 0, 0).
    out = {select_ps(touched, _mm_and_ps(live, out.r), b.r),
           select_ps(touched, _mm_and_ps(live, out.g), b.g),
           select_ps(touched, _mm_and_ps(live, out.b), b.b)};
    oa = select_ps(touched, _mm_and_ps(live, oa), ba);
  }
  b = out;
  ba = oa;
  return true;
}

} // namespace compose::detail

#endif
