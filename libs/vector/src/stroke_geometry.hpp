#pragma once
// Small vector helpers of the stroker.

#include "doc/path.hpp"

#include <algorithm>
#include <cmath>

namespace vector::detail {

using doc::Point;

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double length(Point a) { return std::hypot(a.x, a.y); }
inline Point unit(Point a) {
  const double l = length(a);
  return l > 0 ? Point{a.x / l, a.y / l} : Point{0, 0};
}
// The left normal in y-down coordinates, scaled.
inline Point normal(Point u, double scale) { return {u.y * scale, -u.x * scale}; }

// The angle step of arcs of radius r at the tolerance: pi/2 at most, 0.01 at least.
inline double arc_step(double tolerance, double radius) {
  constexpr double kQuarter = 1.5707963267948966;
  if (tolerance >= radius)
    return kQuarter;
  const double c = std::clamp(1 - tolerance / radius, -1.0, 1.0);
  const double a = 2 * std::acos(c);
  return std::isnan(a) ? kQuarter : std::clamp(a, 0.01, kQuarter);
}

} // namespace vector::detail
