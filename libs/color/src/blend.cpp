#include "color/blend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace color {
namespace {

float clamp01(float v) noexcept { return std::min(std::max(v, 0.0f), 1.0f); }

float burn(float cb, float cs) noexcept {
  if (cb >= 1)
    return 1;
  if (cs <= 0)
    return 0;
  return 1 - std::min(1.0f, (1 - cb) / cs);
}

float dodge(float cb, float cs) noexcept {
  if (cb <= 0)
    return 0;
  if (cs >= 1)
    return 1;
  return std::min(1.0f, cb / (1 - cs));
}

float vivid_light(float cb, float cs) noexcept {
  if (cs <= 0)
    return 0;
  if (cs >= 1)
    return 1;
  if (cs <= 0.5f)
    return cb >= 1 ? 1 : 1 - std::min(1.0f, (1 - cb) / (2 * cs));
  if (cb <= 0)
    return 0;
  const float d = (cs - 0.5f) * 2;
  return d >= 1 ? 1 : std::min(1.0f, cb / (1 - d));
}

float hard_mix(float cb, float cs) noexcept {
  float v;
  if (cs <= 0.5f)
    v = cb >= 0.9999f ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / (2 * cs));
  else
    v = cb <= 0.0001f ? 0 : cs >= 1 ? 1 : std::min(1.0f, cb / (2 * (1 - cs)));
  return v >= 0.499999f ? 1 : 0;
}

// An 8-bit code of a 0..1 value, rounded half away from zero; NaN counts as 0.
std::uint8_t xor_code(float v) noexcept {
  if (std::isnan(v))
    return 0;
  return static_cast<std::uint8_t>(std::round(clamp01(v) * 255.0f));
}

float sat(const RgbF &c) noexcept {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

RgbF set_sat(const RgbF &c, float s) noexcept {
  int hi = 0, lo = 0;
  for (int k = 1; k < 3; ++k) {
    if (c[k] > c[hi])
      hi = k;
    if (c[k] < c[lo])
      lo = k;
  }
  if (hi == lo) // all equal
    return {0, 0, 0};
  const int mid = 3 - hi - lo;
  RgbF out{};
  if (c[hi] > c[lo]) {
    out[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
    out[hi] = s;
  }
  out[lo] = 0;
  return out;
}

} // namespace

float blend_lum(const RgbF &c) noexcept { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

float blend_channel(BlendMode mode, float cb, float cs, float limit) noexcept {
  switch (mode) {
  case BlendMode::Darken:
    return std::fmin(cb, cs);
  case BlendMode::Multiply:
    return cb * cs;
  case BlendMode::ColorBurn:
    return burn(cb, cs);
  case BlendMode::LinearBurn:
    return std::max(0.0f, cb + cs - 1);
  case BlendMode::Lighten:
    return std::fmax(cb, cs);
  case BlendMode::Screen:
    return cb + cs - cb * cs;
  case BlendMode::ColorDodge:
    return dodge(cb, cs);
  case BlendMode::LinearDodge:
    return std::min(cb + cs, limit);
  case BlendMode::Overlay:
    return cb <= 0.5f ? cb * (2 * cs) : cs + (2 * cb - 1) - (2 * cb - 1) * cs;
  case BlendMode::SoftLight:
    return cs <= 0.5f ? (1 - 2 * cs) * cb * cb + 2 * cb * cs
                      : (2 * cs - 1) * std::sqrt(std::max(cb, 0.0f)) + 2 * cb * (1 - cs);
  case BlendMode::HardLight:
    return cs <= 0.5f ? (2 * cb) * cs : cb + (2 * cs - 1) - (2 * cs - 1) * cb;
  case BlendMode::VividLight:
    return vivid_light(cb, cs);
  case BlendMode::LinearLight:
    return clamp01(cb + 2 * cs - 1);
  case BlendMode::PinLight:
    return cs <= 0.5f ? std::fmin(cb, 2 * cs) : std::fmax(cb, 2 * cs - 1);
  case BlendMode::HardMix:
    return hard_mix(cb, cs);
  case BlendMode::Difference:
    return std::fabs(cb - cs);
  case BlendMode::Exclusion:
    return cb + cs - 2 * cb * cs;
  case BlendMode::Subtract:
    return std::max(0.0f, cb - cs);
  case BlendMode::Divide:
    if (cs <= 0)
      return cb > 0 ? 1 : 0;
    return std::min(cb / cs, limit);
  case BlendMode::Reflect:
    return cs >= 1 ? 1 : std::min(1.0f, cb * cb / (1 - cs));
  case BlendMode::Glow:
    return cb >= 1 ? 1 : std::min(1.0f, cs * cs / (1 - cb));
  case BlendMode::Negation:
    return 1 - std::fabs(1 - cb - cs);
  case BlendMode::Xor:
    return static_cast<float>(xor_code(cb) ^ xor_code(cs)) / 255.0f;
  case BlendMode::PaintNetColorBurn:
    return cs <= 0 ? 0 : std::max(0.0f, 1 - (1 - cb) / cs);
  case BlendMode::PaintNetColorDodge:
    return cs >= 1 ? 1 : std::min(1.0f, cb / (1 - cs));
  default: // PassThrough, Normal, Dissolve and the whole-colour modes
    return cs;
  }
}

RgbF set_lum(const RgbF &colour, float lum, float limit) noexcept {
  const float d = lum - blend_lum(colour);
  RgbF c{colour[0] + d, colour[1] + d, colour[2] + d};
  const float l = blend_lum(c);
  // fmin/fmax pass over a NaN component.
  const float n = std::fmin(std::fmin(c[0], c[1]), c[2]);
  const float x = std::fmax(std::fmax(c[0], c[1]), c[2]);
  if (n < 0) {
    if (l > 0 && l - n > 0) {
      for (float &v : c)
        v = l + (v - l) * l / (l - n);
    } else {
      c = {l, l, l};
    }
  }
  if (x > limit) {
    if (limit > l && x - l > 0) {
      for (float &v : c)
        v = l + (v - l) * (limit - l) / (x - l);
    } else {
      c = {l, l, l};
    }
  }
  return c;
}

RgbF blend_nonseparable(BlendMode mode, const RgbF &backdrop, const RgbF &source,
                        float limit) noexcept {
  switch (mode) {
  case BlendMode::DarkerColor:
    return blend_lum(backdrop) > blend_lum(source) ? source : backdrop;
  case BlendMode::LighterColor:
    return blend_lum(backdrop) < blend_lum(source) ? source : backdrop;
  case BlendMode::Hue:
    return set_lum(set_sat(source, sat(backdrop)), blend_lum(backdrop), limit);
  case BlendMode::Saturation:
    return set_lum(set_sat(backdrop, sat(source)), blend_lum(backdrop), limit);
  case BlendMode::Color:
    return set_lum(source, blend_lum(backdrop), limit);
  case BlendMode::Luminosity:
    return set_lum(backdrop, blend_lum(source), limit);
  default:
    return {blend_channel(mode, backdrop[0], source[0], kDisplayLimit),
            blend_channel(mode, backdrop[1], source[1], kDisplayLimit),
            blend_channel(mode, backdrop[2], source[2], kDisplayLimit)};
  }
}

} // namespace color
