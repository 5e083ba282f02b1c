#include "vector/edge_list.hpp"

#include "vector/flatten.hpp"

#include <algorithm>
#include <cmath>

namespace vector {
namespace {

constexpr double kCoordinateLimit = 1e15;

bool finite(Point p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

Point clamped(Point p) noexcept {
  return {std::clamp(p.x, -kCoordinateLimit, kCoordinateLimit),
          std::clamp(p.y, -kCoordinateLimit, kCoordinateLimit)};
}

void grow_bounds(EdgeList &list, Point p) noexcept {
  if (!list.bounds) {
    list.bounds = std::pair{p, p};
    return;
  }
  auto &[lo, hi] = *list.bounds;
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
}

void add_pair(EdgeList &list, Point from, Point to, std::uint32_t group) {
  if (!finite(from) || !finite(to))
    return;
  from = clamped(from);
  to = clamped(to);
  grow_bounds(list, from);
  grow_bounds(list, to);
  if (from.y == to.y)
    return;
  const bool down = from.y < to.y;
  const Point upper = down ? from : to;
  const Point lower = down ? to : from;
  const double dxdy = (lower.x - upper.x) / (lower.y - upper.y);
  if (!std::isfinite(dxdy))
    return;
  list.edges.push_back({upper.x, upper.y, lower.y, dxdy, down ? 1 : -1, group});
}

} // namespace

void add_polylines_to_edges(EdgeList &list, std::span<const std::vector<Point>> polylines,
                            doc::FillRule fill_rule, doc::SubpathOp op) {
  const auto group = static_cast<std::uint32_t>(list.groups.size());
  list.groups.push_back({fill_rule, op});
  if (op != doc::SubpathOp::Combine && group > 0)
    list.combine_only = false;
  for (const std::vector<Point> &line : polylines) {
    if (line.size() < 2)
      continue;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      add_pair(list, line[i], line[i + 1], group);
    add_pair(list, line.back(), line.front(), group);
  }
}

void sort_edges(EdgeList &list) {
  std::stable_sort(list.edges.begin(), list.edges.end(),
                   [](const Edge &a, const Edge &b) { return a.y_top < b.y_top; });
}

EdgeList path_edge_list(const doc::Path &path, double tolerance) {
  std::vector<FlatSubpath> flat = flatten_path_points(path, tolerance);
  EdgeList list;
  list.inverted = path.inverted;
  std::vector<std::vector<Point>> group;
  doc::SubpathOp group_op = doc::SubpathOp::Combine;
  const auto flush = [&] {
    add_polylines_to_edges(list, group, path.fill_rule, group_op);
    group.clear();
  };
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const doc::SubpathOp op = path.subpaths[i].op;
    if (i > 0 && op != doc::SubpathOp::Join) {
      flush();
      group_op = op;
    }
    group.push_back(std::move(flat[i].points));
  }
  if (!flat.empty())
    flush();
  sort_edges(list);
  return list;
}

} // namespace vector
