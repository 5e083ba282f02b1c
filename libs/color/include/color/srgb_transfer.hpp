#pragma once
// The sRGB transfer curve, between encoded display values (0..1) and linear light.

#include <cmath>

namespace color {

inline float srgb_to_linear(float v) noexcept {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

inline float linear_to_srgb(float v) noexcept {
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

} // namespace color
