#pragma once
// Locating a parameter among a mesh's knots, shared by evaluation, knot insertion and dragging.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace geom::detail {

struct KnotCell {
  std::size_t index = 0; // the cell's first knot
  double local = 0;      // the parameter within the cell, 0..1
};

// The cell of parameter p (clamped to 0..1): the first interior knot at or above p closes it,
// so a parameter on an interior knot belongs to the cell on its left.
inline KnotCell locate_knot_cell(const std::vector<double> &knots, double p) noexcept {
  p = std::clamp(p, 0.0, 1.0);
  const std::size_t m = knots.size();
  std::size_t i = m - 2;
  for (std::size_t k = 1; k + 1 < m; ++k) {
    if (p <= knots[k]) {
      i = k - 1;
      break;
    }
  }
  const double span = knots[i + 1] - knots[i];
  return {i, span > 0 ? (p - knots[i]) / span : 0.0};
}

// The cubic Bernstein weights at t.
inline void bernstein(double t, double out[4]) noexcept {
  const double s = 1 - t;
  out[0] = s * s * s;
  out[1] = 3 * s * s * t;
  out[2] = 3 * s * t * t;
  out[3] = t * t * t;
}

// Knots i / cells for i = 0..cells, cells clamped to 1..64, the last knot exactly 1.
inline std::vector<double> even_knots(int cells) {
  cells = std::clamp(cells, 1, 64);
  std::vector<double> knots(static_cast<std::size_t>(cells) + 1);
  for (int i = 0; i < cells; ++i)
    knots[static_cast<std::size_t>(i)] = static_cast<double>(i) / cells;
  knots.back() = 1;
  return knots;
}

} // namespace geom::detail
