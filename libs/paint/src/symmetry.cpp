/*
 * Reflects a stroke across symmetry axes that pass through the setting's centre. symmetry_axes
 * turns mode and rotation into unit directions, and mirror_stroke_points makes one reflected copy
 * per axis, plus a half-turn copy in Dual mode. The original stroke is not among the results, and
 * the copies differ from it only in x and y.
 */
#include "paint/symmetry.hpp"

#include <cmath>

namespace paint {
namespace {

constexpr double kDegrees = 0.017453292519943295;

AxisDirection axis_at(double degrees) {
  return {std::cos(degrees * kDegrees), std::sin(degrees * kDegrees)};
}

} // namespace

std::vector<AxisDirection> symmetry_axes(const SymmetrySetting &setting) {
  const double theta = setting.rotation;
  switch (setting.mode) {
  case SymmetryMode::Horizontal:
    return {axis_at(theta)};
  case SymmetryMode::Diagonal:
    return {axis_at(theta + 45)};
  case SymmetryMode::Dual: {
    const AxisDirection first = axis_at(theta + 90);
    return {first, {-first.uy, first.ux}};
  }
  default:
    return {axis_at(theta + 90)};
  }
}

std::vector<std::vector<StrokePoint>> mirror_stroke_points(const SymmetrySetting &setting,
                                                           std::span<const StrokePoint> points) {
  const double cx = setting.center_x;
  const double cy = setting.center_y;
  std::vector<std::vector<StrokePoint>> copies;
  for (const AxisDirection u : symmetry_axes(setting)) {
    std::vector<StrokePoint> &copy = copies.emplace_back(points.begin(), points.end());
    for (StrokePoint &p : copy) {
      const double gx = p.x - cx;
      const double gy = p.y - cy;
      // Twice the projection onto the unit axis: d * u - g keeps the part along the axis and
      // negates the part across it. With u = (1, 0) and g = (3, 4), d is 6 and the result is (3,
      // -4).
      const double d = 2 * (u.ux * gx + u.uy * gy);
      p.x = cx + d * u.ux - gx;
      p.y = cy + d * u.uy - gy;
    }
  }
  if (setting.mode == SymmetryMode::Dual) {
    std::vector<StrokePoint> &turned = copies.emplace_back(points.begin(), points.end());
    for (StrokePoint &p : turned) {
      p.x = 2 * cx - p.x;
      p.y = 2 * cy - p.y;
    }
  }
  return copies;
}

} // namespace paint
