#include "compose/pixel_ops.hpp"

#include "color/srgb_transfer.hpp"

#include <algorithm>
#include <cmath>

namespace compose {
namespace {

using color::BlendMode;
using color::RgbF;

constexpr std::uint64_t kFillSpecialBits = 0x1B0C60;

float clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }

// A value in the blend space of a gamma: linear light raised to 1/gamma.
float to_gamma_space(float v, float inv_gamma) noexcept {
  return std::pow(color::srgb_to_linear(std::max(v, 0.0f)), inv_gamma);
}

float from_gamma_space(float v, float gamma) noexcept {
  return color::linear_to_srgb(std::pow(std::max(v, 0.0f), gamma));
}

} // namespace

bool is_fill_special(BlendMode mode) noexcept {
  const auto index = static_cast<unsigned>(mode);
  return index < 64 && ((kFillSpecialBits >> index) & 1) != 0;
}

RgbF blend_with_fill(BlendMode mode, const RgbF &backdrop, const RgbF &source,
                     float fill) noexcept {
  const float f = std::isnan(fill) ? 0.0f : clamp01(fill);
  if (f >= 1)
    return psblend::blend_rgb(mode, backdrop, source);
  RgbF s = source;
  switch (mode) {
  case BlendMode::ColorBurn:
  case BlendMode::LinearBurn:
    for (float &v : s)
      v = (v - 1) * f + 1;
    break;
  case BlendMode::ColorDodge:
  case BlendMode::LinearDodge:
  case BlendMode::Difference:
    for (float &v : s)
      v *= f;
    break;
  case BlendMode::VividLight:
  case BlendMode::LinearLight:
    for (float &v : s)
      v = (v - 0.5f) * f + 0.5f;
    break;
  case BlendMode::HardMix: {
    RgbF out{};
    for (int k = 0; k < 3; ++k)
      out[k] = clamp01((backdrop[k] - f * (1 - source[k])) / (1 - f));
    return out;
  }
  default:
    break;
  }
  return psblend::blend_rgb(mode, backdrop, s);
}

Pixel composite_pixel_with_fill(BlendMode mode, const Pixel &backdrop, const Pixel &source,
                                float opacity, float fill, float gamma) noexcept {
  const float f = std::isnan(fill) ? 0.0f : clamp01(fill);
  if (f >= 1 || !is_fill_special(mode))
    return psblend::composite_gamma(mode, backdrop, source, opacity * f, gamma);
  const float as = opacity * source[3];
  if (!(as > 0))
    return backdrop;
  const float ab = backdrop[3];
  const float k = (1 - ab) * f * as;
  const float a = ab + k;
  if (!(a > 0))
    return {0, 0, 0, 0};
  const RgbF x = blend_with_fill(mode, {backdrop[0], backdrop[1], backdrop[2]},
                                 {source[0], source[1], source[2]}, f);
  const float wx = ab * as / a, ws = k / a, wb = (1 - as) * ab / a;
  Pixel out{0, 0, 0, a};
  if (gamma == 1) {
    for (int c = 0; c < 3; ++c)
      out[c] = wx * x[c] + wb * backdrop[c] + ws * source[c];
    return out;
  }
  const float inv = 1 / gamma;
  for (int c = 0; c < 3; ++c)
    out[c] =
        from_gamma_space(wb * to_gamma_space(backdrop[c], inv) + wx * to_gamma_space(x[c], inv) +
                             ws * to_gamma_space(source[c], inv),
                         gamma);
  return out;
}

Pixel mix_premultiplied(const Pixel &under, const Pixel &over, float k) noexcept {
  const float a = under[3] + (over[3] - under[3]) * k;
  if (!(a > 0))
    return {0, 0, 0, 0};
  Pixel out{0, 0, 0, std::min(a, 1.0f)};
  for (int c = 0; c < 3; ++c)
    out[c] = clamp01((under[3] * under[c] + k * (over[3] * over[c] - under[3] * under[c])) / a);
  return out;
}

float dissolve_noise(std::int32_t x, std::int32_t y) noexcept {
  std::uint32_t h = (static_cast<std::uint32_t>(y) * 0xD8163841u) ^
                    (static_cast<std::uint32_t>(x) * 0x8DA6B343u) ^ 0x9E3779B9u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  const std::uint32_t n = ((h >> 12) ^ h) & 0xFFFFu;
  return static_cast<float>(n) / 65536.0f;
}

} // namespace compose
