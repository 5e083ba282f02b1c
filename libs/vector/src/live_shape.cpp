#include "vector/live_shape.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vector {
namespace {

using doc::Knot;
using doc::Point;

Knot corner(Point p) { return {p, p, p, false}; }

doc::Path closed_path(std::vector<Knot> knots) {
  doc::Path path;
  path.subpaths.push_back({true, std::move(knots), doc::SubpathOp::Combine});
  return path;
}

bool same(Point a, Point b) { return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12; }

// Drops knots that repeat the previous anchor (the survivor takes the dropped out handle), and
// a last knot that repeats the first (the first takes its in handle).
std::vector<Knot> merge_coincident(const std::vector<Knot> &knots) {
  std::vector<Knot> kept;
  for (const Knot &k : knots) {
    if (!kept.empty() && same(kept.back().anchor, k.anchor)) {
      kept.back().out_ctrl = k.out_ctrl;
      continue;
    }
    kept.push_back(k);
  }
  if (kept.size() > 1 && same(kept.front().anchor, kept.back().anchor)) {
    kept.front().in_ctrl = kept.back().in_ctrl;
    kept.pop_back();
  }
  return kept;
}

// Scales the radii so that adjacent arcs never overlap.
std::array<double, 4> fitted_radii(double w, double h, const std::array<double, 4> &radii) {
  std::array<double, 4> r;
  for (int i = 0; i < 4; ++i)
    r[i] = std::max(0.0, radii[i]); // NaN counts as 0
  double m = 1;
  const double sides[4] = {w, h, w, h};
  for (int i = 0; i < 4; ++i) {
    const double sum = r[i] + r[(i + 1) % 4];
    if (sum > sides[i] && sum > 0)
      m = std::min(m, sides[i] / sum);
  }
  for (double &v : r)
    v *= m;
  return r;
}

} // namespace

doc::Path plain_rect_path(double x, double y, double w, double h) {
  return closed_path(
      {corner({x, y}), corner({x + w, y}), corner({x + w, y + h}), corner({x, y + h})});
}

doc::Path rect_path(double x, double y, double w, double h, const std::array<double, 4> &radii) {
  if (w < 0)
    x += w;
  if (h < 0)
    y += h;
  w = std::abs(w);
  h = std::abs(h);
  const auto [r0, r1, r2, r3] = fitted_radii(w, h, radii);
  if (!(r0 > 0 || r1 > 0 || r2 > 0 || r3 > 0))
    return plain_rect_path(x, y, w, h);
  const double x0 = x, y0 = y, x1 = x + w, y1 = y + h, k = kKappa;
  std::vector<Knot> knots;
  const auto arc = [&](bool has, Point at, Point start, Point start_out, Point end, Point end_in) {
    if (!has) {
      knots.push_back(corner(at));
      return;
    }
    knots.push_back({start, start, start_out, false});
    knots.push_back({end, end_in, end, false});
  };
  if (r0 > 0)
    knots.push_back({{x0 + r0, y0}, {x0 + r0 - k * r0, y0}, {x0 + r0, y0}, false});
  else
    knots.push_back(corner({x0, y0}));
  arc(r1 > 0, {x1, y0}, {x1 - r1, y0}, {x1 - r1 + k * r1, y0}, {x1, y0 + r1},
      {x1, y0 + r1 - k * r1});
  arc(r2 > 0, {x1, y1}, {x1, y1 - r2}, {x1, y1 - r2 + k * r2}, {x1 - r2, y1},
      {x1 - r2 + k * r2, y1});
  arc(r3 > 0, {x0, y1}, {x0 + r3, y1}, {x0 + r3 - k * r3, y1}, {x0, y1 - r3},
      {x0, y1 - r3 + k * r3});
  if (r0 > 0)
    knots.push_back({{x0, y0 + r0}, {x0, y0 + r0}, {x0, y0 + r0 - k * r0}, false});
  return closed_path(merge_coincident(knots));
}

doc::Path ellipse_path(double x, double y, double w, double h) {
  const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
  const double kx = kKappa * rx, ky = kKappa * ry;
  return closed_path({{{cx, cy - ry}, {cx - kx, cy - ry}, {cx + kx, cy - ry}, true},
                      {{cx + rx, cy}, {cx + rx, cy - ky}, {cx + rx, cy + ky}, true},
                      {{cx, cy + ry}, {cx + kx, cy + ry}, {cx - kx, cy + ry}, true},
                      {{cx - rx, cy}, {cx - rx, cy + ky}, {cx - rx, cy - ky}, true}});
}

doc::Path polygon_path(double x, double y, double w, double h, std::uint32_t sides,
                       double star_ratio) {
  const std::uint32_t s = std::clamp<std::uint32_t>(sides, 3, 100);
  const bool star = star_ratio > 0 && star_ratio < 1;
  const std::uint32_t n = star ? 2 * s : s;
  const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
  std::vector<Knot> knots;
  knots.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double theta = i * 6.283185307179586 / n - 1.5707963267948966;
    const double f = star && i % 2 == 1 ? star_ratio : 1.0;
    knots.push_back(corner({cx + rx * f * std::cos(theta), cy + ry * f * std::sin(theta)}));
  }
  return closed_path(std::move(knots));
}

doc::Path line_path(Point from, Point to, double weight) {
  const double half = std::isnan(weight) ? 0.0 : std::max(weight, 0.0) / 2;
  const Point d{to.x - from.x, to.y - from.y};
  const double len = std::hypot(d.x, d.y);
  const Point o = len > 0 ? Point{half * -d.y / len, half * d.x / len} : Point{0, half};
  return closed_path({corner({from.x + o.x, from.y + o.y}), corner({to.x + o.x, to.y + o.y}),
                      corner({to.x - o.x, to.y - o.y}), corner({from.x - o.x, from.y - o.y})});
}

doc::Path live_shape_to_path(const doc::LiveShape &shape) {
  struct Visitor {
    doc::Path operator()(const doc::LiveShape::Rect &r) const {
      return rect_path(r.rect[0], r.rect[1], r.rect[2], r.rect[3], r.radii);
    }
    doc::Path operator()(const doc::LiveShape::Ellipse &e) const {
      return ellipse_path(e.rect[0], e.rect[1], e.rect[2], e.rect[3]);
    }
    doc::Path operator()(const doc::LiveShape::Polygon &p) const {
      return polygon_path(p.rect[0], p.rect[1], p.rect[2], p.rect[3], p.sides, p.star_ratio);
    }
    doc::Path operator()(const doc::LiveShape::Line &l) const {
      return line_path(l.from, l.to, l.weight);
    }
  };
  return std::visit(Visitor{}, shape.shape);
}

} // namespace vector
