#pragma once
// Painting symmetry geometry: the axes of a symmetry setting and the mirrored copies of a
// stroke's points. With rotation 0, "vertical" mirrors left and right across the vertical line
// through the centre and "horizontal" top and bottom; "dual" gives both reflections and a third
// copy turned half about the centre; "diagonal" mirrors across the 45-degree line. Only x and y
// change; pressure, tilt, rotation, time and wheel are copied unchanged.

#include "paint/stroke_point.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace paint {

enum class SymmetryMode : std::uint8_t { Vertical = 0, Horizontal = 1, Dual = 2, Diagonal = 3 };

struct SymmetrySetting {
  double center_x = 0;
  double center_y = 0;
  double rotation = 0; // degrees
  SymmetryMode mode = SymmetryMode::Vertical;
  friend bool operator==(const SymmetrySetting &, const SymmetrySetting &) = default;
};

struct AxisDirection {
  double ux = 0;
  double uy = 0;
};

// One axis, or two for "dual"; a mode outside 0..3 counts as "vertical".
std::vector<AxisDirection> symmetry_axes(const SymmetrySetting &setting);

// One mirrored copy per axis in axis order and, for "dual", a third copy through the centre.
std::vector<std::vector<StrokePoint>> mirror_stroke_points(const SymmetrySetting &setting,
                                                           std::span<const StrokePoint> points);

} // namespace paint
