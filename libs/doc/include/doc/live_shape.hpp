#pragma once
// The parametric shape a shape layer was drawn as. Its geometry is built by the vector
// component; this is only the record.

#include "geom/rect.hpp"

#include <array>
#include <cstdint>
#include <variant>

namespace doc {

struct LiveShape {
  // rect is [x, y, w, h]; radii are [top-left, top-right, bottom-right, bottom-left].
  struct Rect {
    std::array<double, 4> rect{};
    std::array<double, 4> radii{};
    friend bool operator==(const Rect &, const Rect &) = default;
  };
  struct Ellipse {
    std::array<double, 4> rect{};
    friend bool operator==(const Ellipse &, const Ellipse &) = default;
  };
  struct Polygon {
    std::array<double, 4> rect{};
    std::uint32_t sides = 0;
    double star_ratio = 0;
    friend bool operator==(const Polygon &, const Polygon &) = default;
  };
  struct Line {
    geom::Point from;
    geom::Point to;
    double weight = 0; // thickness in pixels
    friend bool operator==(const Line &, const Line &) = default;
  };

  std::variant<Rect, Ellipse, Polygon, Line> shape;
  friend bool operator==(const LiveShape &, const LiveShape &) = default;
};

} // namespace doc
