#include "doc/path.hpp"

#include <cmath>

namespace doc {
namespace {

// fmin/fmax let a number win over NaN, which is what the bounds want.
void grow(geom::Rect &r, Point p) noexcept {
  r.x0 = std::fmin(r.x0, p.x);
  r.y0 = std::fmin(r.y0, p.y);
  r.x1 = std::fmax(r.x1, p.x);
  r.y1 = std::fmax(r.y1, p.y);
}

} // namespace

std::optional<geom::Rect> path_bounds(const Path &path) noexcept {
  std::optional<geom::Rect> bounds;
  for (const Subpath &sub : path.subpaths) {
    for (const Knot &k : sub.knots) {
      if (!bounds)
        bounds = geom::Rect{k.anchor.x, k.anchor.y, k.anchor.x, k.anchor.y};
      grow(*bounds, k.anchor);
      grow(*bounds, k.in_ctrl);
      grow(*bounds, k.out_ctrl);
    }
  }
  return bounds;
}

Path path_transform(const Path &path, const geom::Affine &transform) {
  Path out = path;
  for (Subpath &sub : out.subpaths) {
    for (Knot &k : sub.knots) {
      k.anchor = transform.apply(k.anchor);
      k.in_ctrl = transform.apply(k.in_ctrl);
      k.out_ctrl = transform.apply(k.out_ctrl);
    }
  }
  return out;
}

std::vector<Segment> subpath_segments(const Subpath &subpath) {
  const std::size_t n = subpath.knots.size();
  std::vector<Segment> out;
  if (n < 2)
    return out;
  const std::size_t count = subpath.closed ? n : n - 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Knot &a = subpath.knots[i];
    const Knot &b = subpath.knots[(i + 1) % n];
    out.push_back({a.anchor, a.out_ctrl, b.in_ctrl, b.anchor});
  }
  return out;
}

} // namespace doc
