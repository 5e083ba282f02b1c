#pragma once
// Gradient values: the stops every gradient carries and the gradient of gradient overlays and
// effect paints. Positions run from 0 at the start to 1 at the end; stops stay in stored order
// (renderers sort a copy).

#include "doc/color.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace doc {

struct ColorStop {
  float position = 0;
  Color color;
  friend bool operator==(const ColorStop &, const ColorStop &) = default;
};

struct OpacityStop {
  float position = 0;
  float opacity = 1;
  friend bool operator==(const OpacityStop &, const OpacityStop &) = default;
};

enum class GradientStyle : std::uint8_t { Linear, Radial, Angle, Reflected, Diamond };

struct Gradient {
  std::vector<ColorStop> stops;
  std::vector<OpacityStop> opacity_stops;
  GradientStyle style = GradientStyle::Linear;
  float angle = 0; // degrees
  float scale = 1; // 1 = 100 %
  bool reverse = false;
  bool align = false; // lay out on the filled shape's bounds rather than the rendered rectangle
  std::pair<float, float> offset{0, 0}; // centre shift as fractions of the box
  friend bool operator==(const Gradient &, const Gradient &) = default;
};

} // namespace doc
