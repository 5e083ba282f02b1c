/*
 * Brings a brush's size and scatter amount into range, leaving the other settings as they were.
 */
#include "paint/brush.hpp"

#include <algorithm>
#include <cmath>

namespace paint {

BrushSettings clamped_brush(const BrushSettings &brush) noexcept {
  BrushSettings out = brush;
  // An infinite size becomes the minimum, not the maximum.
  out.size = std::isfinite(brush.size) ? std::clamp(brush.size, kMinBrushSize, kMaxBrushSize)
                                       : kMinBrushSize;
  const float scatter = brush.scattering.scatter.jitter;
  out.scattering.scatter.jitter = std::isnan(scatter) ? 0.0f : std::clamp(scatter, 0.0f, 10.0f);
  return out;
}

} // namespace paint
