#include "doc/shape_stroke.hpp"

#include <cmath>

namespace doc {
namespace {

bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

} // namespace

std::optional<std::string> validate_shape_stroke(const ShapeStroke &stroke) {
  if (!within(stroke.width, 0, 1000000))
    return "stroke width must be finite and between 0 and 1000000 px";
  if (!within(stroke.opacity, 0, 1))
    return "stroke opacity must be between 0 and 100%";
  if (!within(stroke.miter_limit, 1, 500))
    return "miter limit must be between 1 and 500";
  if (!within(stroke.dash_offset, -1000000, 1000000))
    return "dash offset must be finite and within ±1000000 widths";
  bool lengths_ok = stroke.dashes.size() <= 32;
  float total = 0;
  for (const float d : stroke.dashes) {
    lengths_ok = lengths_ok && within(d, 0, 10000); // -0.0 >= 0 holds
    total += d;
  }
  if (!lengths_ok)
    return "dash pattern must contain at most 32 finite lengths between 0 and 10000 widths";
  if (!stroke.dashes.empty() && !(total >= 0.01f))
    return "dash pattern total must be at least 0.01 widths";
  return std::nullopt;
}

} // namespace doc
