#include "compose/psblend.hpp"

#include "color/mode_conversion.hpp"
#include "compose/thread_flags.hpp"

#include "blend_lanes.hpp"
#include "psblend_rows.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace compose::psblend {
namespace {

using color::BlendMode;
using color::RgbF;

constexpr float kBurnEdge = 0.9999f;
constexpr float kDodgeEdge = 0.0001f;

// Vivid light with the burn and dodge edge rules on its two halves.
float vivid_light(float cb, float cs) noexcept {
  if (cs <= 0.5f) {
    if (cb >= kBurnEdge)
      return 1;
    if (cs <= 0)
      return 0;
    return 1 - std::min(1.0f, (1 - cb) / (2 * cs));
  }
  if (cb <= kDodgeEdge)
    return 0;
  if (cs >= 1)
    return 1;
  return std::min(1.0f, cb / (2 * (1 - cs)));
}

float blend_one(BlendMode mode, float cb, float cs, float limit) noexcept {
  switch (mode) {
  case BlendMode::ColorBurn:
    return cb >= kBurnEdge ? 1 : color::blend_channel(mode, cb, cs, limit);
  case BlendMode::ColorDodge:
    return cb <= kDodgeEdge ? 0 : color::blend_channel(mode, cb, cs, limit);
  case BlendMode::VividLight:
    return vivid_light(cb, cs);
  case BlendMode::HardMix:
    return vivid_light(cb, cs) >= 0.499999f ? 1 : 0;
  default:
    return color::blend_channel(mode, cb, cs, limit);
  }
}

RgbF rgb(const Pixel &p) noexcept { return {p[0], p[1], p[2]}; }

// Normal in a Lab document: the two colours mix in Lab rather than in display RGB.
Pixel lab_mix(const Pixel &backdrop, const Pixel &source, float ws, float wb, float ao) {
  const color::Lab ls = color::rgb_to_lab(source[0], source[1], source[2]);
  const color::Lab lb = color::rgb_to_lab(backdrop[0], backdrop[1], backdrop[2]);
  const color::Rgb m =
      color::lab_to_rgb(ls[0] * ws + lb[0] * wb, ls[1] * ws + lb[1] * wb, ls[2] * ws + lb[2] * wb);
  return {m[0], m[1], m[2], ao};
}

} // namespace

RgbF blend_rgb(BlendMode mode, const RgbF &backdrop, const RgbF &source) noexcept {
  const float limit = thread_flags().float_document ? color::kUnboundedLimit : color::kDisplayLimit;
  if (color::is_whole_colour_mode(mode))
    return color::blend_nonseparable(mode, backdrop, source, limit);
  return {blend_one(mode, backdrop[0], source[0], limit),
          blend_one(mode, backdrop[1], source[1], limit),
          blend_one(mode, backdrop[2], source[2], limit)};
}

Pixel composite(BlendMode mode, const Pixel &backdrop, const Pixel &source,
                float opacity) noexcept {
  const float as = opacity * source[3];
  if (as <= 0)
    return backdrop;
  const float ab = backdrop[3];
  const float e = (1 - as) * ab;
  const float ao = as + e;
  if (!(ao > 0))
    return {0, 0, 0, 0};
  if (mode == BlendMode::Normal) {
    if (ab > 0 && thread_flags().lab_document)
      return lab_mix(backdrop, source, as / ao, e / ao, ao);
    const float inv = 1 / ao;
    return {(source[0] * as + backdrop[0] * e) * inv, (source[1] * as + backdrop[1] * e) * inv,
            (source[2] * as + backdrop[2] * e) * inv, ao};
  }
  const RgbF bl = blend_rgb(mode, rgb(backdrop), rgb(source));
  Pixel out{0, 0, 0, ao};
  for (int k = 0; k < 3; ++k)
    out[k] = (ab * as * bl[k] + (1 - ab) * as * source[k] + e * backdrop[k]) / ao;
  return out;
}

#if defined(__SSE2__)
namespace {

// A run in one of the modes with a lane form: four pixels at a time wherever their lanes can
// promise the one-pixel bits.
template <BlendMode M>
void composite_run_lanes(Pixel *tile, const Pixel *source, std::size_t n, float opacity) noexcept {
  const __m128 o = _mm_set1_ps(opacity);
  const __m128 limit =
      _mm_set1_ps(thread_flags().float_document ? color::kUnboundedLimit : color::kDisplayLimit);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 sr = _mm_loadu_ps(source[i].data()), sg = _mm_loadu_ps(source[i + 1].data());
    __m128 sb = _mm_loadu_ps(source[i + 2].data()), sa = _mm_loadu_ps(source[i + 3].data());
    _MM_TRANSPOSE4_PS(sr, sg, sb, sa);
    __m128 br = _mm_loadu_ps(tile[i].data()), bg = _mm_loadu_ps(tile[i + 1].data());
    __m128 bb = _mm_loadu_ps(tile[i + 2].data()), ba = _mm_loadu_ps(tile[i + 3].data());
    _MM_TRANSPOSE4_PS(br, bg, bb, ba);
    detail::Rgb4 b{br, bg, bb};
    if (!detail::composite_lanes<M>({sr, sg, sb}, sa, o, limit, b, ba)) {
      for (std::size_t k = i; k < i + 4; ++k)
        if (source[k][3] > 0)
          tile[k] = composite(M, tile[k], source[k], opacity);
      continue;
    }
    _MM_TRANSPOSE4_PS(b.r, b.g, b.b, ba);
    _mm_storeu_ps(tile[i].data(), b.r);
    _mm_storeu_ps(tile[i + 1].data(), b.g);
    _mm_storeu_ps(tile[i + 2].data(), b.b);
    _mm_storeu_ps(tile[i + 3].data(), ba);
  }
  for (; i < n; ++i)
    if (source[i][3] > 0)
      tile[i] = composite(M, tile[i], source[i], opacity);
}

} // namespace
#endif

void composite_run(BlendMode mode, Pixel *tile, const Pixel *source, std::size_t n,
                   float opacity) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (detail::with_blend_lanes(
          mode, [&]<BlendMode M>() { composite_run_lanes<M>(tile, source, n, opacity); }))
    return;
  // Normal (and its Lab mixing) stays pixel by pixel; the other modes blend each pixel on its own
  // and mix four at a time, one division per channel for all four.
  const __m128 o = _mm_set1_ps(opacity), one = _mm_set1_ps(1), zero = _mm_setzero_ps();
  for (; mode != BlendMode::Normal && i + 4 <= n; i += 4) {
    __m128 sr = _mm_loadu_ps(source[i].data()), sg = _mm_loadu_ps(source[i + 1].data());
    __m128 sb = _mm_loadu_ps(source[i + 2].data()), sa = _mm_loadu_ps(source[i + 3].data());
    __m128 br = _mm_loadu_ps(tile[i].data()), bg = _mm_loadu_ps(tile[i + 1].data());
    __m128 bb = _mm_loadu_ps(tile[i + 2].data()), ba = _mm_loadu_ps(tile[i + 3].data());
    _MM_TRANSPOSE4_PS(sr, sg, sb, sa);
    _MM_TRANSPOSE4_PS(br, bg, bb, ba);
    const __m128 as = _mm_mul_ps(o, sa);
    const __m128 e = _mm_mul_ps(_mm_sub_ps(one, as), ba);
    const __m128 ao = _mm_add_ps(as, e);
    const __m128 common = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(sa, zero), _mm_cmpgt_ps(as, zero)),
                                     _mm_cmpgt_ps(ao, zero));
    if (_mm_movemask_ps(common) != 0xF) {
      for (std::size_t k = i; k < i + 4; ++k)
        if (source[k][3] > 0)
          tile[k] = composite(mode, tile[k], source[k], opacity);
      continue;
    }
    const RgbF x0 = blend_rgb(mode, rgb(tile[i]), rgb(source[i]));
    const RgbF x1 = blend_rgb(mode, rgb(tile[i + 1]), rgb(source[i + 1]));
    const RgbF x2 = blend_rgb(mode, rgb(tile[i + 2]), rgb(source[i + 2]));
    const RgbF x3 = blend_rgb(mode, rgb(tile[i + 3]), rgb(source[i + 3]));
    const __m128 wbl = _mm_mul_ps(ba, as), ws = _mm_mul_ps(_mm_sub_ps(one, ba), as);
    const auto mix = [&](std::size_t c, __m128 s, __m128 b) {
      const __m128 bl = _mm_setr_ps(x0[c], x1[c], x2[c], x3[c]);
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(wbl, bl), _mm_mul_ps(ws, s)), _mm_mul_ps(e, b));
      return _mm_div_ps(sum, ao);
    };
    __m128 r = mix(0, sr, br), g = mix(1, sg, bg), b = mix(2, sb, bb), a = ao;
    _MM_TRANSPOSE4_PS(r, g, b, a);
    _mm_storeu_ps(tile[i].data(), r);
    _mm_storeu_ps(tile[i + 1].data(), g);
    _mm_storeu_ps(tile[i + 2].data(), b);
    _mm_storeu_ps(tile[i + 3].data(), a);
  }
#endif
  for (; i < n; ++i)
    if (source[i][3] > 0)
      tile[i] = composite(mode, tile[i], source[i], opacity);
}

} // namespace compose::psblend
