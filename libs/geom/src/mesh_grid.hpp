#pragma once
// Row and column access to a mesh's control points for the drag operations; moves that fall
// outside the grid are ignored.

#include "geom/mesh.hpp"

#include <cstddef>

namespace geom::detail {

struct PointGrid {
  explicit PointGrid(BezierMesh &m)
      : points(m.points), width(3 * m.us.size() - 2), height(3 * m.vs.size() - 2) {}

  bool inside(std::ptrdiff_t r, std::ptrdiff_t c) const {
    return r >= 0 && c >= 0 && static_cast<std::size_t>(r) < height &&
           static_cast<std::size_t>(c) < width;
  }

  Point &at(std::ptrdiff_t r, std::ptrdiff_t c) {
    return points[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c)];
  }

  // Moves the point at (r, c) by factor x delta when it lies inside the grid.
  void move(std::ptrdiff_t r, std::ptrdiff_t c, Point delta, double factor) {
    if (!inside(r, c))
      return;
    Point &p = at(r, c);
    p.x += factor * delta.x;
    p.y += factor * delta.y;
  }

  // The 3 x 3 block around (r, c): an anchor with its handles and neighbouring inner points.
  void move_block(std::ptrdiff_t r, std::ptrdiff_t c, Point delta, double factor) {
    for (std::ptrdiff_t dr = -1; dr <= 1; ++dr)
      for (std::ptrdiff_t dc = -1; dc <= 1; ++dc)
        move(r + dr, c + dc, delta, factor);
  }

  std::vector<Point> &points;
  std::size_t width, height;
};

} // namespace geom::detail
