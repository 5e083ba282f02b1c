#pragma once
// The scan converter's input: the non-horizontal edges of closed polygons, each tagged with the
// subpath group it belongs to. Subpath operations are not resolved by clipping: every group
// keeps its own winding count during the scan and the inside test folds over the groups.
// Non-finite points are skipped and coordinates are clamped to +-1e15, so any input gives a
// usable list.

#include "doc/path.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vector {

using doc::Point;

struct Edge {
  double x_top = 0;         // x at the upper end
  double y_top = 0;         // smaller y
  double y_bottom = 0;      // > y_top
  double dxdy = 0;          // x change per unit of y
  std::int32_t winding = 0; // +1 when the segment runs downward in path order, else -1
  std::uint32_t group = 0;
  friend bool operator==(const Edge &, const Edge &) = default;
};

struct EdgeGroup {
  doc::FillRule fill_rule = doc::FillRule::NonZero;
  doc::SubpathOp op = doc::SubpathOp::Combine; // never Join
  friend bool operator==(const EdgeGroup &, const EdgeGroup &) = default;
};

struct EdgeList {
  std::optional<std::pair<Point, Point>> bounds; // (min, max) of every point fed in
  std::vector<Edge> edges;                       // sorted by y_top before scanning
  std::vector<EdgeGroup> groups;
  bool inverted = false;
  bool combine_only = true; // every group after the first is Combine: the fast union rule
  friend bool operator==(const EdgeList &, const EdgeList &) = default;
};

// Appends one group and the edges of the polylines, each closed for filling (last to first).
void add_polylines_to_edges(EdgeList &list, std::span<const std::vector<Point>> polylines,
                            doc::FillRule fill_rule, doc::SubpathOp op);

// Stable sort of the edges by y_top, as the scan expects.
void sort_edges(EdgeList &list);

// The path flattened at the tolerance, grouped (a Join subpath extends the previous group) and
// sorted.
EdgeList path_edge_list(const doc::Path &path, double tolerance);

} // namespace vector
