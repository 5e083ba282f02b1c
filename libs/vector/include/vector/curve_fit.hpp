#pragma once
// Least-squares fitting of cubic Bezier curves to polylines: traced mask outlines and the
// trails of the freeform pen. Corners (turns of 60 degrees or more that are local minima of
// the turning value within a window) are found first; each stretch between corners is fitted
// by Schneider's method, splitting at the worst point, with recursion stopped at depth 40.
// Pure and single-threaded.

#include "doc/path.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vector {

using doc::Point;

struct FitSegment {
  doc::Segment segment;
  bool corner = false; // the segment starts at a detected corner
};

// The point `distance` along the polyline from vertex `start`; an open polyline stops at its
// ends, a closed one gives the start vertex after a full loop.
Point point_along_polyline(std::span<const Point> points, std::size_t start, double distance,
                           bool forward, bool closed);

std::vector<std::size_t> detect_corners(std::span<const Point> points, double window, bool closed);

// t1 points from the first point into the curve, t2 from the last point back into it.
void fit_cubic(std::span<const Point> points, Point t1, Point t2, double squared_tolerance,
               std::vector<FitSegment> &out, int depth);

doc::Segment generate_bezier(std::span<const Point> points, std::span<const double> u, Point t1,
                             Point t2);

// (index of the worst interior point, its squared distance); later indices win ties.
std::pair<std::size_t, double> max_fit_error(std::span<const Point> points,
                                             const doc::Segment &segment,
                                             std::span<const double> u);

doc::Subpath fit_closed_contour(std::span<const Point> contour, double tolerance, double window);

// None when fewer than two (open) or three (closed) usable points remain after thinning.
[[nodiscard]] std::optional<doc::Subpath> fit_freehand_path(std::span<const Point> points,
                                                            double tolerance, bool closed);

} // namespace vector
