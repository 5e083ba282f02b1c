#include "geom/mesh_drag.hpp"

#include "mesh_cell.hpp"
#include "mesh_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace geom {
namespace {

using Index = std::ptrdiff_t;

constexpr int kMaxRounds = 60;
constexpr int kSmoothingPasses = 3;

struct Weighted {
  Index r, c;
  double w;
};

struct Corner {
  Index ku, kv; // knot indices
  double w;     // corner weight
};

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

double anchor_factor(Index ku, Index kv, Index m, Index n, double g) {
  const int borders = (ku == 0 || ku == m - 1) + (kv == 0 || kv == n - 1);
  return borders == 2 ? 0 : borders == 1 ? g : 1;
}

// One smoothing entry: the handle before an anchor line, the point on it and the handle after.
struct SmoothEntry {
  Point *prev, *mid, *next;
  KnotSpans spans;
};

void smooth(detail::PointGrid &grid, const BezierMesh &mesh, Index i, Index j,
            std::vector<SmoothEntry> &entries) {
  const Index w = static_cast<Index>(grid.width), h = static_cast<Index>(grid.height);
  const Index c0 = std::max<Index>(3 * i - 3, 0), c1 = std::min<Index>(w, 3 * i + 7);
  const Index r0 = std::max<Index>(3 * j - 3, 0), r1 = std::min<Index>(h, 3 * j + 7);
  const Index m = static_cast<Index>(mesh.us.size()), n = static_cast<Index>(mesh.vs.size());
  entries.clear();
  for (Index k = 1; k <= m - 2; ++k) {
    if (3 * k < c0 || 3 * k >= c1)
      continue;
    const KnotSpans s = knot_spans(mesh.us, static_cast<std::size_t>(k));
    for (Index r = r0; r < r1; ++r)
      entries.push_back({&grid.at(r, 3 * k - 1), &grid.at(r, 3 * k), &grid.at(r, 3 * k + 1), s});
  }
  for (Index l = 1; l <= n - 2; ++l) {
    if (3 * l < r0 || 3 * l >= r1)
      continue;
    const KnotSpans s = knot_spans(mesh.vs, static_cast<std::size_t>(l));
    for (Index c = c0; c < c1; ++c)
      entries.push_back({&grid.at(3 * l - 1, c), &grid.at(3 * l, c), &grid.at(3 * l + 1, c), s});
  }
  for (const SmoothEntry &e : entries) {
    const Point mid = *e.mid;
    const double tx =
        ((e.next->x - mid.x) / e.spans.right + (mid.x - e.prev->x) / e.spans.left) / 2;
    const double ty =
        ((e.next->y - mid.y) / e.spans.right + (mid.y - e.prev->y) / e.spans.left) / 2;
    *e.prev = {mid.x - e.spans.left * tx, mid.y - e.spans.left * ty};
    *e.next = {mid.x + e.spans.right * tx, mid.y + e.spans.right * ty};
  }
}

} // namespace

void mesh_drag_surface_point(BezierMesh &mesh, std::span<const Point> snapshot, double u, double v,
                             Point delta) {
  if (snapshot.size() != mesh.points.size() || !std::isfinite(delta.x) || !std::isfinite(delta.y))
    return;
  mesh.points.assign(snapshot.begin(), snapshot.end());
  detail::PointGrid grid(mesh);
  const Index m = static_cast<Index>(mesh.us.size()), n = static_cast<Index>(mesh.vs.size());

  // The grabbed cell, its local parameters and Bernstein weights.
  u = std::clamp(u, 0.0, 1.0);
  v = std::clamp(v, 0.0, 1.0);
  const auto cu = detail::locate_knot_cell(mesh.us, u);
  const auto cv = detail::locate_knot_cell(mesh.vs, v);
  const Index i = static_cast<Index>(cu.index), j = static_cast<Index>(cv.index);
  double bu[4], bv[4];
  detail::bernstein(cu.local, bu);
  detail::bernstein(cv.local, bv);

  const Point p0 = mesh_eval(mesh, u, v);
  const Point target{p0.x + delta.x, p0.y + delta.y};
  const double g =
      std::clamp(1 - std::min({u, 1 - u, v, 1 - v}) / 0.12, 0.0, 1.0); // 1 on the border

  // Corner weights of the cell: quadrant mass times anchor factor.
  const double lo_u = bu[0] + bu[1], hi_u = bu[2] + bu[3];
  const double lo_v = bv[0] + bv[1], hi_v = bv[2] + bv[3];
  std::array<Corner, 4> corners{Corner{i, j, lo_u * lo_v}, Corner{i + 1, j, hi_u * lo_v},
                                Corner{i, j + 1, lo_u * hi_v}, Corner{i + 1, j + 1, hi_u * hi_v}};
  for (Corner &k : corners)
    k.w *= anchor_factor(k.ku, k.kv, m, n, g);

  // Falloff weight of every anchor, at least the corner share for the cell's own corners.
  double x_min = grid.at(3 * j, 3 * i).x, x_max = x_min;
  double y_min = grid.at(3 * j, 3 * i).y, y_max = y_min;
  for (const Corner &k : corners) {
    const Point a = grid.at(3 * k.kv, 3 * k.ku);
    x_min = std::min(x_min, a.x), x_max = std::max(x_max, a.x);
    y_min = std::min(y_min, a.y), y_max = std::max(y_max, a.y);
  }
  const double radius = 1.8 * std::max({1.0, x_max - x_min, y_max - y_min});
  std::vector<double> weight(static_cast<std::size_t>(m * n));
  const auto anchor_weight = [&](Index ku, Index kv) -> double & {
    return weight[static_cast<std::size_t>(kv * m + ku)];
  };
  for (Index kv = 0; kv < n; ++kv)
    for (Index ku = 0; ku < m; ++ku) {
      const Point a = grid.at(3 * kv, 3 * ku);
      const double d = std::hypot(a.x - p0.x, a.y - p0.y);
      anchor_weight(ku, kv) = (std::cos(std::min(d / radius, 1.0) * std::numbers::pi) + 1) / 2 *
                              anchor_factor(ku, kv, m, n, g);
    }
  const double centre = std::clamp((bu[1] + bu[2]) * (bv[1] + bv[2]) / 0.5625, 0.0, 1.0);
  for (const Corner &k : corners)
    anchor_weight(k.ku, k.kv) = std::max(anchor_weight(k.ku, k.kv), (1 - centre) * k.w);

  // Every control point follows its nearest anchor.
  for (Index r = 0; r < static_cast<Index>(grid.height); ++r)
    for (Index c = 0; c < static_cast<Index>(grid.width); ++c)
      grid.move(r, c, delta,
                anchor_weight(std::min(m - 1, (c + 1) / 3), std::min(n - 1, (r + 1) / 3)));

  // The correction groups: border handles of the cell, its inner points and its corners.
  std::vector<Weighted> border;
  if (i == 0)
    border.insert(border.end(), {{3 * j + 1, 0, bv[1] * bu[0]}, {3 * j + 2, 0, bv[2] * bu[0]}});
  if (i + 1 == m - 1)
    border.insert(border.end(),
                  {{3 * j + 1, 3 * i + 3, bv[1] * bu[3]}, {3 * j + 2, 3 * i + 3, bv[2] * bu[3]}});
  if (j == 0)
    border.insert(border.end(), {{0, 3 * i + 1, bu[1] * bv[0]}, {0, 3 * i + 2, bu[2] * bv[0]}});
  if (j + 1 == n - 1)
    border.insert(border.end(),
                  {{3 * j + 3, 3 * i + 1, bu[1] * bv[3]}, {3 * j + 3, 3 * i + 2, bu[2] * bv[3]}});
  const std::array<Weighted, 4> inner{
      Weighted{3 * j + 1, 3 * i + 1, bv[1] * bu[1]}, Weighted{3 * j + 1, 3 * i + 2, bv[1] * bu[2]},
      Weighted{3 * j + 2, 3 * i + 1, bv[2] * bu[1]}, Weighted{3 * j + 2, 3 * i + 2, bv[2] * bu[2]}};
  double hb = 0, hi = 0, hc = 0;
  for (const Weighted &e : border)
    hb += e.w * e.w;
  for (const Weighted &e : inner)
    hi += e.w * e.w;
  for (const Corner &k : corners)
    hc += k.w * k.w;
  const double g_border = hb > 1e-12 ? g : 0;
  const double a = hc <= 1e-12 ? 1 : std::min((bu[1] + bu[2]) * (bv[1] + bv[2]) / 0.15, 1.0);
  const double s_inner = a * (1 - g_border), s_corner = (1 - a) * (1 - g_border);
  const bool use_inner = hi > 0 && s_inner > 0, use_corner = hc > 0 && s_corner > 0;

  std::vector<SmoothEntry> entries;
  for (int round = 0; round < kMaxRounds; ++round) {
    const Point r = target - mesh_eval(mesh, u, v);
    if (std::hypot(r.x, r.y) < 1e-9)
      break;
    if (use_inner)
      for (const Weighted &e : inner)
        grid.move(e.r, e.c, r, e.w / hi * s_inner);
    if (g_border > 0)
      for (const Weighted &e : border)
        grid.move(e.r, e.c, r, e.w / hb * g_border);
    if (use_corner)
      for (const Corner &k : corners)
        grid.move_block(3 * k.kv, 3 * k.ku, r, k.w / hc * s_corner);
    for (int pass = 0; pass < kSmoothingPasses; ++pass)
      smooth(grid, mesh, i, j, entries);
  }
}

} // namespace geom
