#include "geom/mesh_drag.hpp"

#include "mesh_grid.hpp"

#include <cmath>

namespace geom {

KnotSpans knot_spans(const std::vector<double> &knots, std::size_t i) noexcept {
  KnotSpans spans;
  if (i > 0 && i < knots.size())
    spans.left = knots[i] - knots[i - 1];
  if (i + 1 < knots.size())
    spans.right = knots[i + 1] - knots[i];
  return spans;
}

namespace {

// For a handle on point line `line` (not a multiple of 3) along `knots`: the factor by which the
// opposite handle of its knot follows (the opposite span over the dragged one), or 0 when the
// knot is on the border and has no opposite handle.
double opposite_factor(const std::vector<double> &knots, std::ptrdiff_t line) {
  const std::ptrdiff_t mod = line % 3;
  const auto k = static_cast<std::size_t>(line / 3 + (mod == 2 ? 1 : 0));
  if (k == 0 || k + 1 >= knots.size())
    return 0;
  const KnotSpans s = knot_spans(knots, k);
  return mod == 1 ? s.left / s.right : s.right / s.left;
}

} // namespace

void mesh_drag_control_point(BezierMesh &mesh, std::span<const Point> snapshot, std::size_t index,
                             Point delta) {
  if (index >= snapshot.size() || snapshot.size() != mesh.points.size() ||
      !std::isfinite(delta.x) || !std::isfinite(delta.y))
    return;
  mesh.points.assign(snapshot.begin(), snapshot.end());
  detail::PointGrid grid(mesh);
  const auto c = static_cast<std::ptrdiff_t>(index % grid.width);
  const auto r = static_cast<std::ptrdiff_t>(index / grid.width);
  const bool anchor_col = c % 3 == 0, anchor_row = r % 3 == 0;

  if (anchor_col && anchor_row) {
    grid.move_block(r, c, delta, 1);
  } else if (!anchor_col && !anchor_row) {
    grid.move(r, c, delta, 1);
  } else if (anchor_row) { // horizontal handle
    for (std::ptrdiff_t dr = -1; dr <= 1; ++dr)
      grid.move(r + dr, c, delta, 1);
    if (const double f = opposite_factor(mesh.us, c); f != 0) {
      const std::ptrdiff_t opposite = c % 3 == 1 ? c - 2 : c + 2;
      for (std::ptrdiff_t dr = -1; dr <= 1; ++dr)
        grid.move(r + dr, opposite, delta, -f);
    }
  } else { // vertical handle
    for (std::ptrdiff_t dc = -1; dc <= 1; ++dc)
      grid.move(r, c + dc, delta, 1);
    if (const double f = opposite_factor(mesh.vs, r); f != 0) {
      const std::ptrdiff_t opposite = r % 3 == 1 ? r - 2 : r + 2;
      for (std::ptrdiff_t dc = -1; dc <= 1; ++dc)
        grid.move(opposite, c + dc, delta, -f);
    }
  }
}

} // namespace geom
