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

// The grabbed cell (i, j), its local Bernstein weights and the surface point there.
struct Grab {
  double u = 0, v = 0;
  Index i = 0, j = 0;
  double bu[4] = {}, bv[4] = {};
  Point p0;
  double g = 0; // border closeness: 1 on the border, 0 from 0.12 inward
};

Grab locate_grab(const BezierMesh &mesh, double u, double v) {
  Grab grab;
  grab.u = std::clamp(u, 0.0, 1.0);
  grab.v = std::clamp(v, 0.0, 1.0);
  const auto cu = detail::locate_knot_cell(mesh.us, grab.u);
  const auto cv = detail::locate_knot_cell(mesh.vs, grab.v);
  grab.i = static_cast<Index>(cu.index);
  grab.j = static_cast<Index>(cv.index);
  detail::bernstein(cu.local, grab.bu);
  detail::bernstein(cv.local, grab.bv);
  grab.p0 = mesh_eval(mesh, grab.u, grab.v);
  grab.g = std::clamp(1 - std::min({grab.u, 1 - grab.u, grab.v, 1 - grab.v}) / 0.12, 0.0, 1.0);
  return grab;
}

// The cell's corner anchors, each weighted by its quadrant mass and anchor factor.
std::array<Corner, 4> corner_weights(const Grab &k, Index m, Index n) {
  const double lo_u = k.bu[0] + k.bu[1], hi_u = k.bu[2] + k.bu[3];
  const double lo_v = k.bv[0] + k.bv[1], hi_v = k.bv[2] + k.bv[3];
  std::array<Corner, 4> corners{Corner{k.i, k.j, lo_u * lo_v}, Corner{k.i + 1, k.j, hi_u * lo_v},
                                Corner{k.i, k.j + 1, lo_u * hi_v},
                                Corner{k.i + 1, k.j + 1, hi_u * hi_v}};
  for (Corner &c : corners)
    c.w *= anchor_factor(c.ku, c.kv, m, n, k.g);
  return corners;
}

// Moves every control point by the falloff weight of its nearest anchor times the delta.
void spread_drag(detail::PointGrid &grid, const Grab &k, const std::array<Corner, 4> &corners,
                 Point delta, Index m, Index n) {
  double x_min = grid.at(3 * k.j, 3 * k.i).x, x_max = x_min;
  double y_min = grid.at(3 * k.j, 3 * k.i).y, y_max = y_min;
  for (const Corner &c : corners) {
    const Point a = grid.at(3 * c.kv, 3 * c.ku);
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
      const double d = std::hypot(a.x - k.p0.x, a.y - k.p0.y);
      anchor_weight(ku, kv) = (std::cos(std::min(d / radius, 1.0) * std::numbers::pi) + 1) / 2 *
                              anchor_factor(ku, kv, m, n, k.g);
    }
  // Near the cell's edges its corners take at least their corner share.
  const double centre = std::clamp((k.bu[1] + k.bu[2]) * (k.bv[1] + k.bv[2]) / 0.5625, 0.0, 1.0);
  for (const Corner &c : corners)
    anchor_weight(c.ku, c.kv) = std::max(anchor_weight(c.ku, c.kv), (1 - centre) * c.w);

  for (Index r = 0; r < static_cast<Index>(grid.height); ++r)
    for (Index c = 0; c < static_cast<Index>(grid.width); ++c)
      grid.move(r, c, delta,
                anchor_weight(std::min(m - 1, (c + 1) / 3), std::min(n - 1, (r + 1) / 3)));
}

// The three groups that pull the surface point onto its target, with their shares.
struct Corrections {
  std::vector<Weighted> border; // the cell's edge handles on the mesh border
  std::array<Weighted, 4> inner;
  std::array<Corner, 4> corners;
  double hb = 0, hi = 0, hc = 0; // sums of squared weights
  double s_border = 0, s_inner = 0, s_corner = 0;
  bool use_inner = false, use_corner = false;
};

Corrections correction_groups(const Grab &k, const std::array<Corner, 4> &corners, Index m,
                              Index n) {
  const Index i = k.i, j = k.j;
  const double *bu = k.bu, *bv = k.bv;
  Corrections out{{},
                  {Weighted{3 * j + 1, 3 * i + 1, bv[1] * bu[1]},
                   Weighted{3 * j + 1, 3 * i + 2, bv[1] * bu[2]},
                   Weighted{3 * j + 2, 3 * i + 1, bv[2] * bu[1]},
                   Weighted{3 * j + 2, 3 * i + 2, bv[2] * bu[2]}},
                  corners};
  auto &border = out.border;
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
  for (const Weighted &e : border)
    out.hb += e.w * e.w;
  for (const Weighted &e : out.inner)
    out.hi += e.w * e.w;
  for (const Corner &c : corners)
    out.hc += c.w * c.w;
  out.s_border = out.hb > 1e-12 ? k.g : 0;
  const double a = out.hc <= 1e-12 ? 1 : std::min((bu[1] + bu[2]) * (bv[1] + bv[2]) / 0.15, 1.0);
  out.s_inner = a * (1 - out.s_border);
  out.s_corner = (1 - a) * (1 - out.s_border);
  out.use_inner = out.hi > 0 && out.s_inner > 0;
  out.use_corner = out.hc > 0 && out.s_corner > 0;
  return out;
}

// Rounds of correction and smoothing until the surface point is within 1e-9 of the target.
void correct(detail::PointGrid &grid, const BezierMesh &mesh, const Grab &k,
             const Corrections &groups, Point target) {
  std::vector<SmoothEntry> entries;
  for (int round = 0; round < kMaxRounds; ++round) {
    const Point r = target - mesh_eval(mesh, k.u, k.v);
    if (std::hypot(r.x, r.y) < 1e-9)
      break;
    if (groups.use_inner)
      for (const Weighted &e : groups.inner)
        grid.move(e.r, e.c, r, e.w / groups.hi * groups.s_inner);
    if (groups.s_border > 0)
      for (const Weighted &e : groups.border)
        grid.move(e.r, e.c, r, e.w / groups.hb * groups.s_border);
    if (groups.use_corner)
      for (const Corner &c : groups.corners)
        grid.move_block(3 * c.kv, 3 * c.ku, r, c.w / groups.hc * groups.s_corner);
    for (int pass = 0; pass < kSmoothingPasses; ++pass)
      smooth(grid, mesh, k.i, k.j, entries);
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

  const Grab grab = locate_grab(mesh, u, v);
  const Point target{grab.p0.x + delta.x, grab.p0.y + delta.y};
  const std::array<Corner, 4> corners = corner_weights(grab, m, n);
  spread_drag(grid, grab, corners, delta, m, n);
  correct(grid, mesh, grab, correction_groups(grab, corners, m, n), target);
}

} // namespace geom
