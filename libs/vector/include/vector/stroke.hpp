#pragma once
// The stroke of a path as closed polygons whose union (NonZero winding, one group) is the
// stroked area. Subpaths are cut into dashes; runs of nearly collinear points become one
// polygon each, offset by half the width on both sides; joins and caps are polygons of their
// own. Every polygon has positive signed area, so overlaps are harmless. Pathological input is
// bounded: at most 100,000 dash steps per call (the rest of a subpath is then drawn solid),
// and round joins and caps are coarsened so that the outline stays near 2^20 points. Invalid
// parameters give no polygons; nothing here fails.

#include "doc/path.hpp"
#include "doc/stroke_style.hpp"
#include "vector/edge_list.hpp"
#include "vector/flatten.hpp"

#include <cstdint>
#include <vector>

namespace vector {

struct StrokeParams {
  std::vector<double> dashes; // pixels, alternating dash and gap, starting with a dash
  double width = 1;           // full width in pixels
  double miter_limit = 4;     // miter length / width, at least 1
  double dash_offset = 0;     // pixels into the pattern where each subpath starts
  doc::LineCap cap = doc::LineCap::Butt;
  doc::LineJoin join = doc::LineJoin::Miter;
};

using Polygon = std::vector<Point>;

inline constexpr std::uint32_t kNoSegmentCap = 0xFFFFFFFFu;

std::vector<Polygon> stroke_path(const std::vector<FlatSubpath> &subpaths,
                                 const StrokeParams &params, double arc_tolerance);

// Flattens at max(0.001, min(4 t, 0.1 max(width, 0.01))), strokes with arc tolerance t and
// returns the polygons as one sorted NonZero group.
EdgeList stroke_to_edges(const doc::Path &path, const StrokeParams &params, double tolerance);

// Appends the polygon with positive orientation; drops it when its area is below 1e-12.
void push_outline_polygon(std::vector<Polygon> &out, Polygon polygon);

// A circle polygon with the circle's area, at most segment_cap (at least 4) segments.
Polygon circle_polygon(Point centre, double radius, double tolerance,
                       std::uint32_t segment_cap = kNoSegmentCap);

// The cap at an end point with outward unit direction; Butt gives an empty polygon.
Polygon cap_polygon(Point end, Point direction, double half_width, doc::LineCap cap,
                    double tolerance, std::uint32_t segment_cap = kNoSegmentCap);

} // namespace vector
