#include "geom/warp.hpp"

#include "geom/warp_patch.hpp"
#include "mesh_cell.hpp"

#include <algorithm>
#include <cmath>

namespace geom {
namespace {

std::optional<WarpPatch> preset_patch(const Warp &warp) {
  return warp_preset_mesh(warp.style, warp.bend, warp.hDistort, warp.vDistort, warp.vertical,
                          warp.bounds);
}

double width(const Rect &r) { return r.x1 - r.x0; }
double height(const Rect &r) { return r.y1 - r.y0; }

} // namespace

Point warp_map_point(const Warp &warp, double x, double y) noexcept {
  if (warp.style == WarpStyle::None)
    return {x, y};
  const Rect &b = warp.bounds;
  if (warp.style == WarpStyle::Custom) {
    const double w = width(b), h = height(b);
    if (!warp.mesh || !(w > 0 && h > 0))
      return {x, y};
    return mesh_eval(*warp.mesh, (x - b.x0) / w, (y - b.y0) / h);
  }
  const auto patch = preset_patch(warp);
  return patch ? mesh_map_normalized(*patch, x, y) : Point{x, y};
}

bool warp_is_identity(const Warp &warp) {
  if (warp.style == WarpStyle::None)
    return true;
  if (warp.style != WarpStyle::Custom)
    return !preset_patch(warp);
  if (!warp.mesh)
    return true;
  const Rect &b = warp.bounds;
  const BezierMesh linear = mesh_fit(warp.mesh->us, warp.mesh->vs, [&](double u, double v) {
    return Point{b.x0 + u * width(b), b.y0 + v * height(b)};
  });
  const std::size_t n = std::min(linear.points.size(), warp.mesh->points.size());
  for (std::size_t k = 0; k < n; ++k) {
    const Point p = warp.mesh->points[k], q = linear.points[k];
    if (!(std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9))
      return false;
  }
  return true;
}

BezierMesh warp_grid_points(const Warp &warp, int cols, int rows) {
  cols = std::clamp(cols, 1, 64);
  rows = std::clamp(rows, 1, 64);
  if (warp.style == WarpStyle::Custom && warp.mesh)
    return *warp.mesh;
  if (const auto patch = preset_patch(warp)) {
    BezierMesh mesh = preset_patch_to_mesh(*patch);
    // Even knots on a one-cell mesh: each split falls at least 1/64 of its cell from a knot,
    // so none is refused.
    for (int i = 1; i < cols; ++i)
      (void)mesh_split_u(mesh, static_cast<double>(i) / cols);
    for (int j = 1; j < rows; ++j) {
      mesh_transpose(mesh);
      (void)mesh_split_u(mesh, static_cast<double>(j) / rows);
      mesh_transpose(mesh);
    }
    return mesh;
  }
  const Rect &b = warp.bounds;
  return mesh_fit(detail::even_knots(cols), detail::even_knots(rows), [&](double u, double v) {
    return warp_map_point(warp, b.x0 + u * width(b), b.y0 + v * height(b));
  });
}

} // namespace geom
