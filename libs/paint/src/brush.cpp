#include "paint/brush.hpp"

#include <algorithm>
#include <cmath>

namespace paint {

BrushSettings clamped_brush(const BrushSettings &brush) noexcept {
  BrushSettings out = brush;
  out.size = std::isfinite(brush.size) ? std::clamp(brush.size, kMinBrushSize, kMaxBrushSize)
                                       : kMinBrushSize;
  return out;
}

} // namespace paint
