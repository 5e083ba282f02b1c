#include "geom/warp_patch.hpp"

#include "mesh_cell.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geom {
namespace {

// Control points in the working frame, indexed [row][column].
using Grid = std::array<std::array<Point, 4>, 4>;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
Point midpoint(Point a, Point b) { return 0.5 * (a + b); }

Point identity_point(int r, int c) { return {c / 3.0, r / 3.0}; }

Grid identity_grid() {
  Grid g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      g[r][c] = identity_point(r, c);
  return g;
}

double fraction(double percent) {
  return std::isfinite(percent) ? std::clamp(percent / 100, -1.0, 1.0) : 0.0;
}

// The concentric-arc construction of the arc style, in the working frame.
Grid arc_grid(double b, double aspect) {
  if (std::fabs(b) < 1e-9)
    return identity_grid();
  const double theta = std::fabs(b) * std::numbers::pi;
  const double rho = 1 / (2 * std::sin(theta / 2));
  const double k = 4.0 / 3 * std::tan(theta / 4);
  const bool up = b > 0;
  const Point centre{0.5, up ? aspect + rho * std::cos(theta / 2) : -rho * std::cos(theta / 2)};
  Grid g;
  for (int r = 0; r < 4; ++r) {
    const double rr = up ? rho + aspect * (1 - r / 3.0) : rho + aspect * r / 3.0;
    const auto q = [&](double phi) {
      return centre + rr * Point{std::sin(phi), up ? -std::cos(phi) : std::cos(phi)};
    };
    const auto t = [&](double phi) {
      return Point{std::cos(phi), up ? std::sin(phi) : -std::sin(phi)};
    };
    const double half = theta / 2;
    g[r] = {q(-half), q(-half) + k * rr * t(-half), q(half) - k * rr * t(half), q(half)};
    for (Point &p : g[r]) // from units of the width back to frame heights
      p.y /= aspect;
  }
  return g;
}

// The offsets of the cubic arc through (0, 0) and (1, 0) from the identity top row.
std::array<Point, 4> edge_arc_offsets(double b, double aspect) {
  const double theta = std::fabs(b) * std::numbers::pi;
  const double rho = 1 / (2 * std::sin(theta / 2));
  const double hl = 4.0 / 3 * std::tan(theta / 4) * rho;
  const double s = b > 0 ? 1 : -1;
  const double dy = -s * hl * std::sin(theta / 2) / aspect;
  const double dx = hl * std::cos(theta / 2);
  const Point e[4] = {{0, 0}, {dx, dy}, {1 - dx, dy}, {1, 0}};
  std::array<Point, 4> out;
  for (int c = 0; c < 4; ++c)
    out[c] = e[c] - identity_point(0, c);
  return out;
}

// arcUpper, arcLower, arch and bulge: every row carries a blend of the edge arc e and its
// mirror e' with the given weights at row r.
template <class Weights> Grid edge_arc_grid(double b, double aspect, Weights weights) {
  Grid g = identity_grid();
  if (std::fabs(b) < 1e-9)
    return g;
  const auto e = edge_arc_offsets(b, aspect);
  for (int r = 0; r < 4; ++r) {
    const auto [we, wm] = weights(r / 3.0);
    for (int c = 0; c < 4; ++c)
      g[r][c] = g[r][c] + we * e[c] + wm * Point{e[c].x, -e[c].y};
  }
  return g;
}

void move(Grid &g, int r, int c, double dx, double dy) { g[r][c] = g[r][c] + Point{dx, dy}; }

Grid base_grid(WarpStyle style, double b, double aspect) {
  Grid g = identity_grid();
  switch (style) {
  case WarpStyle::Flag:
    for (int r = 0; r < 4; ++r) {
      move(g, r, 1, 0, -2 * b);
      move(g, r, 2, 0, 2 * b);
    }
    break;
  case WarpStyle::Wave:
    for (int r = 1; r <= 2; ++r) {
      move(g, r, 1, 0, 4 * b / 3);
      move(g, r, 2, 0, -4 * b / 3);
    }
    break;
  case WarpStyle::Fish: {
    const double dy[4] = {-2 * b, -2 * b / 3, 2 * b / 3, 2 * b};
    for (int r = 0; r < 4; ++r) {
      move(g, r, 1, 0, dy[r]);
      move(g, r, 2, 0, -dy[r]);
    }
    break;
  }
  case WarpStyle::Rise:
    for (int r = 0; r < 4; ++r) {
      move(g, r, 0, 0, 2 * b);
      move(g, r, 1, 0, 2 * b);
    }
    break;
  case WarpStyle::Fisheye:
    move(g, 1, 1, -2 * b / 3, -2 * b / 3);
    move(g, 1, 2, 2 * b / 3, -2 * b / 3);
    move(g, 2, 1, -2 * b / 3, 2 * b / 3);
    move(g, 2, 2, 2 * b / 3, 2 * b / 3);
    break;
  case WarpStyle::Inflate:
  case WarpStyle::Squeeze: {
    // Vertically both bulge outward; squeeze pulls the sides inward.
    const double side = style == WarpStyle::Inflate ? 1 : -1;
    for (int c = 1; c <= 2; ++c) {
      move(g, 0, c, 0, -b / 3);
      move(g, 3, c, 0, b / 3);
    }
    for (int r = 1; r <= 2; ++r) {
      move(g, r, 0, -side * b / 3, 0);
      move(g, r, 3, side * b / 3, 0);
    }
    move(g, 1, 1, -side * b / 9, -b / 9);
    move(g, 1, 2, side * b / 9, -b / 9);
    move(g, 2, 1, -side * b / 9, b / 9);
    move(g, 2, 2, side * b / 9, b / 9);
    break;
  }
  case WarpStyle::Twist:
    if (b >= 0) {
      move(g, 1, 1, b, 0);
      move(g, 1, 2, 0, b);
      move(g, 2, 2, -b, 0);
      move(g, 2, 1, 0, -b);
    } else {
      const double m = -b;
      move(g, 1, 1, 0, m);
      move(g, 2, 1, m, 0);
      move(g, 2, 2, 0, -m);
      move(g, 1, 2, -m, 0);
    }
    break;
  case WarpStyle::ArcUpper:
    return edge_arc_grid(b, aspect, [](double t) { return std::pair{1 - t, 0.0}; });
  case WarpStyle::ArcLower:
    return edge_arc_grid(b, aspect, [](double t) { return std::pair{0.0, t}; });
  case WarpStyle::Arch:
    return edge_arc_grid(b, aspect, [](double) { return std::pair{1.0, 0.0}; });
  case WarpStyle::Bulge:
    return edge_arc_grid(b, aspect, [](double t) { return std::pair{1 - t, t}; });
  case WarpStyle::Arc:
    return arc_grid(b, aspect);
  case WarpStyle::ShellUpper: {
    const Grid arc = arc_grid(b, aspect);
    g[0] = arc[0];
    g[1][0] = arc[1][0];
    g[1][3] = arc[1][3];
    break;
  }
  case WarpStyle::ShellLower: {
    const Grid arc = arc_grid(-b, aspect);
    g[3] = arc[3];
    g[2][0] = arc[2][0];
    g[2][3] = arc[2][3];
    break;
  }
  default:
    break;
  }
  return g;
}

// The top edge shrinks by 1 - d and the bottom grows by 1 + d about their midpoints; every
// column follows by the linear blend of its two end displacements.
void distort_rows(Grid &g, double d) {
  const Point mt = midpoint(g[0][0], g[0][3]), mb = midpoint(g[3][0], g[3][3]);
  for (int c = 0; c < 4; ++c) {
    const Point dt = mt + (1 - d) * (g[0][c] - mt) - g[0][c];
    const Point db = mb + (1 + d) * (g[3][c] - mb) - g[3][c];
    for (int r = 0; r < 4; ++r)
      g[r][c] = g[r][c] + (1 - r / 3.0) * dt + (r / 3.0) * db;
  }
}

// Each column scales about the midpoint of its ends by 1 + e (2c/3 - 1).
void distort_columns(Grid &g, double e) {
  for (int c = 0; c < 4; ++c) {
    const Point mc = midpoint(g[0][c], g[3][c]);
    const double factor = 1 + e * (2 * c / 3.0 - 1);
    for (int r = 0; r < 4; ++r)
      g[r][c] = mc + factor * (g[r][c] - mc);
  }
}

} // namespace

std::optional<WarpPatch> warp_preset_mesh(WarpStyle style, double bend, double h_distort,
                                          double v_distort, bool vertical, const Rect &bounds) {
  if (style == WarpStyle::None || style == WarpStyle::Custom)
    return std::nullopt;
  const double w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
  if (!(w > 0 && h > 0))
    return std::nullopt;
  const double b = fraction(bend), hd = fraction(h_distort), vd = fraction(v_distort);
  if (b == 0 && hd == 0 && vd == 0)
    return std::nullopt;

  const double aspect = vertical ? w / h : h / w;
  const double column_distortion = vertical ? vd : hd;
  const double row_distortion = vertical ? hd : vd;
  Grid g = base_grid(style, b, aspect);
  if (row_distortion != 0)
    distort_rows(g, row_distortion);
  if (column_distortion != 0)
    distort_columns(g, column_distortion);

  WarpPatch patch{{}, {bounds.x0, bounds.y0}, {w, h}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const Point p = vertical ? Point{g[c][r].y, g[c][r].x} : g[r][c];
      patch.points[static_cast<std::size_t>(r * 4 + c)] = p;
    }
  return patch;
}

Point mesh_map_normalized(const WarpPatch &patch, double x, double y) noexcept {
  const double s = (x - patch.origin.x) / patch.size.width;
  const double t = (y - patch.origin.y) / patch.size.height;
  double bs[4], bt[4];
  detail::bernstein(s, bs);
  detail::bernstein(t, bt);
  Point n{0, 0};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c)
      n = n + (bt[r] * bs[c]) * patch.points[r * 4 + c];
  return {n.x * patch.size.width + patch.origin.x, n.y * patch.size.height + patch.origin.y};
}

BezierMesh preset_patch_to_mesh(const WarpPatch &patch) {
  BezierMesh mesh{{0, 1}, {0, 1}, {}};
  mesh.points.reserve(16);
  for (const Point &p : patch.points)
    mesh.points.push_back(
        {p.x * patch.size.width + patch.origin.x, p.y * patch.size.height + patch.origin.y});
  return mesh;
}

} // namespace geom
