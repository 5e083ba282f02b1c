#pragma once
// Where a gradient lies over a frame and how it is sampled: the end-point snapping of linear and
// reflected gradients, the position of a point along a gradient, and the stop lookup shared with
// the GPU compositor's gradient tables. All pure functions; none fails.

#include "doc/gradient.hpp"
#include "geom/rect.hpp"

#include <array>
#include <vector>

namespace compose {

struct GradientPlacement {
  float angle = 0; // degrees
  float scale = 1;
  float offset_x = 0, offset_y = 0;
  friend bool operator==(const GradientPlacement &, const GradientPlacement &) = default;
};

// Moves the end points of Linear and Reflected gradients onto whole pixels of the frame; other
// styles and non-finite inputs come back unchanged.
[[nodiscard]] GradientPlacement gradient_endpoints(doc::GradientStyle style,
                                                   const GradientPlacement &placement,
                                                   const geom::IntRect &frame) noexcept;

namespace effects {

// A gradient's stops in display RGB, in stored order.
struct DisplayStops {
  struct ColorEntry {
    float position, r, g, b;
  };
  struct OpacityEntry {
    float position, opacity;
  };
  std::vector<ColorEntry> colors;
  std::vector<OpacityEntry> opacities;
};

// Position in 0..1 of the point (x, y) in the gradient over `frame`.
[[nodiscard]] float gradient_t(doc::GradientStyle style, float angle, float scale, bool reverse,
                               float offset_x, float offset_y, const geom::IntRect &frame, float x,
                               float y) noexcept;

[[nodiscard]] DisplayStops display_stops(const doc::Gradient &gradient);

// (r, g, b, a) of the stops at t: a grey ramp without colour stops, opaque without opacity stops.
[[nodiscard]] std::array<float, 4> sample_stops(const DisplayStops &stops, float t) noexcept;

} // namespace effects
} // namespace compose
