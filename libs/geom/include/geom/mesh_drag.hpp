#pragma once
// Dragging a warp mesh (geom/mesh.hpp) with the warp tool: one control point, or a point of the
// warped surface grabbed at its mesh parameter. Each call first restores the mesh's points from
// `snapshot` (the points as they were when the drag began) and then applies the whole drag, so
// the tool calls again with the same snapshot and the accumulated delta at every pointer move.
// A snapshot of the wrong length or a delta that is not finite leaves the mesh untouched (not
// even restored). The mesh must be valid.

#include "geom/mesh.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace geom {

struct KnotSpans {
  double left = 0, right = 0;
  friend bool operator==(const KnotSpans &, const KnotSpans &) = default;
};

// The spans on either side of knot i; a side beyond the list's end is 0.
KnotSpans knot_spans(const std::vector<double> &knots, std::size_t i) noexcept;

// Moves control point `index` by `delta`: an anchor carries its handles and neighbouring inner
// points, a handle carries its neighbours across the anchor line and turns the opposite handle
// of an interior knot to keep the surface smooth, an inner point moves alone.
void mesh_drag_control_point(BezierMesh &mesh, std::span<const Point> snapshot, std::size_t index,
                             Point delta);

// Moves the control points so that the surface point at (u, v) follows `delta`, spreading the
// change smoothly over the neighbourhood; the mesh's corners never move and border anchors move
// only near the border.
void mesh_drag_surface_point(BezierMesh &mesh, std::span<const Point> snapshot, double u, double v,
                             Point delta);

} // namespace geom
