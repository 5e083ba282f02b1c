#pragma once
// What the native Lab and CMYK plans share: a layer's step opacity and mask, and the coverage of
// a step over a rectangle.

#include "compose/lab_composite.hpp"

#include "doc/mask_coverage.hpp"

#include <algorithm>
#include <cmath>

namespace compose::detail {

inline constexpr int kNativeMaxDepth = 64;

// Opacity times fill opacity, clamped to 0..1 (NaN counts as 0).
inline float step_opacity(const doc::Layer &layer) {
  const float o = layer.opacity * layer.fill_opacity;
  return std::isnan(o) ? 0.0f : std::clamp(o, 0.0f, 1.0f);
}

inline const doc::Mask *enabled_mask(const doc::Layer &layer) {
  return layer.mask && layer.mask->enabled ? &*layer.mask : nullptr;
}

// The mask's coverage over the rect, or 1 everywhere; at least n values.
inline const std::vector<float> &step_coverage(const doc::Mask *mask, const geom::IntRect &rect,
                                               std::size_t n, NativeScratch &scratch) {
  if (mask)
    doc::mask_coverage(*mask, rect, scratch.coverage);
  else
    scratch.coverage.assign(n, 1.0f);
  if (scratch.coverage.size() < n)
    scratch.coverage.resize(n, 1.0f);
  return scratch.coverage;
}

inline std::size_t rect_pixels(const geom::IntRect &rect) noexcept {
  return rect.empty()
             ? 0
             : static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height());
}

} // namespace compose::detail
