#pragma once
// The stroke of a shape layer, and the check that the shape commands run before they store
// one. Dash lengths and the dash offset are in multiples of the stroke width.

#include "doc/fill.hpp"
#include "doc/stroke_style.hpp"

#include <optional>
#include <string>
#include <vector>

namespace doc {

struct ShapeStroke {
  float width = 1; // pixels
  Fill paint;
  float opacity = 1; // 0..1
  StrokeAlign align = StrokeAlign::Center;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 4;
  std::vector<float> dashes; // empty for a solid line
  float dash_offset = 0;
  friend bool operator==(const ShapeStroke &, const ShapeStroke &) = default;
};

// None when valid, else the message of the first failing check (width, opacity, miter limit,
// dash offset, dash lengths, dash total).
[[nodiscard]] std::optional<std::string> validate_shape_stroke(const ShapeStroke &stroke);

} // namespace doc
