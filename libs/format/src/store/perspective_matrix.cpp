/*
 * Converts between four corner points and the row-major 3x3 matrix that maps the unit square onto
 * them, with the corners in the order (0,0), (1,0), (1,1), (0,1). Both directions return nothing
 * rather than a non-finite number.
 */
#include "format/perspective_matrix.hpp"

#include <cmath>

namespace format {

std::optional<std::array<double, 9>> perspective_matrix(const std::array<geom::Point, 4> &p) {
  const double sx = p[0].x - p[1].x + p[2].x - p[3].x;
  const double sy = p[0].y - p[1].y + p[2].y - p[3].y;
  double g = 0, h = 0;
  // Both sums are zero for a parallelogram, whose map is affine with g = h = 0. Corners (0,0),
  // (2,0), (1,1), (0,1) give sx = -1, den = -1, g = 0 and h = 1.
  if (sx != 0 || sy != 0) {
    const double dx1 = p[1].x - p[2].x, dx2 = p[3].x - p[2].x;
    const double dy1 = p[1].y - p[2].y, dy2 = p[3].y - p[2].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    // The determinant is zero when the last three corners lie on one line.
    if (den == 0 || !std::isfinite(den))
      return std::nullopt;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
  }
  const std::array<double, 9> m = {p[1].x - p[0].x + g * p[1].x,
                                   p[3].x - p[0].x + h * p[3].x,
                                   p[0].x,
                                   p[1].y - p[0].y + g * p[1].y,
                                   p[3].y - p[0].y + h * p[3].y,
                                   p[0].y,
                                   g,
                                   h,
                                   1};
  for (const double v : m)
    if (!std::isfinite(v))
      return std::nullopt;
  return m;
}

std::optional<std::array<geom::Point, 4>> perspective_corners(const std::array<double, 9> &m) {
  constexpr double kUnit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::array<geom::Point, 4> corners;
  for (int i = 0; i < 4; ++i) {
    const double u = kUnit[i][0], v = kUnit[i][1];
    // A w of zero makes the divisions infinite or NaN, which the check below catches.
    const double w = m[6] * u + m[7] * v + m[8];
    const double x = (m[0] * u + m[1] * v + m[2]) / w;
    const double y = (m[3] * u + m[4] * v + m[5]) / w;
    if (!std::isfinite(x) || !std::isfinite(y))
      return std::nullopt;
    corners[i] = {x, y};
  }
  return corners;
}

} // namespace format
