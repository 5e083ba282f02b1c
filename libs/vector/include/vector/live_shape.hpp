#pragma once
// The paths of live shapes: rectangles with corner radii, ellipses, polygons and stars, and
// lines with a weight. Each gives one closed Combine subpath whose knots run clockwise on
// screen (y down), NonZero, not inverted. Pure, never fail.

#include "doc/live_shape.hpp"
#include "doc/path.hpp"

#include <array>
#include <cstdint>

namespace vector {

// Quarter arcs of radius r put their handles at kappa * r along the tangents.
inline constexpr double kKappa = 0.5522847498307935;

doc::Path live_shape_to_path(const doc::LiveShape &shape);

// Radii are [top-left, top-right, bottom-right, bottom-left]; negative sizes are normalised.
doc::Path rect_path(double x, double y, double w, double h, const std::array<double, 4> &radii);
doc::Path plain_rect_path(double x, double y, double w, double h);
doc::Path ellipse_path(double x, double y, double w, double h);
// Sides are clamped to 3..100; a star when 0 < star_ratio < 1.
doc::Path polygon_path(double x, double y, double w, double h, std::uint32_t sides,
                       double star_ratio);
// A rectangle of thickness weight around the segment.
doc::Path line_path(doc::Point from, doc::Point to, double weight);

} // namespace vector
