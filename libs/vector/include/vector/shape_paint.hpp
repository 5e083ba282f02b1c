#pragma once
// The paint of a shape's fill or stroke, prepared once per render: colours in display RGB,
// stops sorted, linear and reflected gradient endpoints snapped to the pixel grid. Sampled per
// pixel in straight display RGBA. Pattern fills are not drawn by the shape renderer: their
// paint is transparent. Pure, never fails.

#include "doc/fill.hpp"
#include "geom/rect.hpp"

#include <array>
#include <utility>
#include <variant>
#include <vector>

namespace vector {

using Rgba = std::array<float, 4>;

struct ShapePaint {
  struct None {
    friend bool operator==(const None &, const None &) = default;
  };
  struct Solid {
    Rgba rgba{};
    friend bool operator==(const Solid &, const Solid &) = default;
  };
  struct Stop {
    float location = 0, r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Stop &, const Stop &) = default;
  };
  struct OpacityStop {
    float location = 0, opacity = 1;
    friend bool operator==(const OpacityStop &, const OpacityStop &) = default;
  };
  struct Gradient {
    std::vector<Stop> stops;                // sorted by location
    std::vector<float> midpoints;           // after stop i at index i; missing means 0.5
    std::vector<OpacityStop> opacity_stops; // sorted by location
    float angle = 0;                        // degrees, counter-clockwise on screen
    float scale = 1;
    std::pair<float, float> offset{0, 0}; // centre offset as fractions of the box
    geom::Rect bounds;
    bool reverse = false;
    bool dither = false;
    doc::GradientStyle style = doc::GradientStyle::Linear;
    friend bool operator==(const Gradient &, const Gradient &) = default;
  };

  std::variant<None, Solid, Gradient> kind;
  friend bool operator==(const ShapePaint &, const ShapePaint &) = default;
};

// A gradient spans the path's bounds, or the render rectangle when it is not aligned.
ShapePaint prepare_paint(const doc::Fill &fill, const geom::Rect &path_bounds,
                         const geom::Rect &render_rect);

// Straight RGBA at a document position (callers pass pixel centres).
Rgba sample_paint(const ShapePaint &paint, double x, double y);

} // namespace vector
