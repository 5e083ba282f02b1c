#include "compose/psblend.hpp"

#include "color/mode_conversion.hpp"
#include "compose/thread_flags.hpp"

#include <algorithm>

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
  const float limit = thread_flags().float_document ? color::unbounded_limit : color::display_limit;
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

} // namespace compose::psblend
