#pragma once
// Outline tracing of a coverage mask into a closed vector path: marching squares at the level
// 0.5 with linearly interpolated crossings, then smooth curves fitted to each outline. Outer
// boundaries run counter-clockwise on screen and holes clockwise; later subpaths are Exclude,
// so nested holes and islands alternate. Pure and single-threaded.

#include "doc/path.hpp"
#include "geom/rect.hpp"

#include <span>
#include <vector>

namespace vector {

using doc::Point;

// The plane holds at least width x height samples over the rect, row-major; samples outside
// the rect take `outside`. A sample is inside when >= 0.5.
std::vector<std::vector<Point>> trace_contours(std::span<const float> plane,
                                               const geom::IntRect &rect, float outside);

doc::Path mask_to_path(std::span<const float> plane, const geom::IntRect &rect, float outside,
                       double tolerance);

} // namespace vector
