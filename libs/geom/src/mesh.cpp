#include "geom/mesh.hpp"

#include "mesh_cell.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace geom {
namespace {

using detail::bernstein;
using detail::locate_knot_cell;

std::size_t point_columns(const BezierMesh &mesh) { return 3 * mesh.us.size() - 2; }

bool knots_valid(const std::vector<double> &k) {
  if (k.size() < 2 || k.front() != 0 || k.back() != 1)
    return false;
  for (std::size_t i = 1; i < k.size(); ++i)
    if (!(k[i - 1] < k[i]))
      return false;
  return true;
}

Point lerp(Point p, Point q, double e) { return {p.x + e * (q.x - p.x), p.y + e * (q.y - p.y)}; }

// The inverse of the cubic Bernstein matrix at 0, 1/3, 2/3 and 1.
constexpr double kInverse[4][4] = {
    {1, 0, 0, 0}, {-5.0 / 6, 3, -1.5, 1.0 / 3}, {1.0 / 3, -1.5, 3, -5.0 / 6}, {0, 0, 0, 1}};

} // namespace

bool mesh_is_valid(const BezierMesh &mesh) noexcept {
  if (!knots_valid(mesh.us) || !knots_valid(mesh.vs))
    return false;
  const std::size_t w = 3 * mesh.us.size() - 2, h = 3 * mesh.vs.size() - 2;
  if (w > std::numeric_limits<std::size_t>::max() / h || mesh.points.size() != w * h)
    return false;
  return std::all_of(mesh.points.begin(), mesh.points.end(),
                     [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

Point mesh_eval(const BezierMesh &mesh, double u, double v) noexcept {
  const auto cu = locate_knot_cell(mesh.us, u);
  const auto cv = locate_knot_cell(mesh.vs, v);
  double bu[4], bv[4];
  bernstein(cu.local, bu);
  bernstein(cv.local, bv);
  const std::size_t w = point_columns(mesh);
  Point out{0, 0};
  for (std::size_t b = 0; b < 4; ++b) {
    const Point *row = &mesh.points[(3 * cv.index + b) * w + 3 * cu.index];
    for (std::size_t a = 0; a < 4; ++a) {
      const double weight = bv[b] * bu[a];
      out.x += weight * row[a].x;
      out.y += weight * row[a].y;
    }
  }
  return out;
}

MeshParam mesh_closest_point(const BezierMesh &mesh, Point target) noexcept {
  const auto dist2 = [&](Point p) {
    const double dx = p.x - target.x, dy = p.y - target.y;
    return dx * dx + dy * dy;
  };
  double best = std::numeric_limits<double>::max();
  MeshParam param{0.5, 0.5};
  for (int b = 0; b <= 48; ++b)
    for (int a = 0; a <= 48; ++a) {
      const double u = a / 48.0, v = b / 48.0;
      const double d = dist2(mesh_eval(mesh, u, v));
      if (d < best) {
        best = d;
        param = {u, v};
      }
    }

  constexpr double h = 1e-5;
  double u = param.u, v = param.v;
  for (int step = 0; step < 12; ++step) {
    const Point p = mesh_eval(mesh, u, v);
    const Point pu = mesh_eval(mesh, u + h, v);
    const Point pv = mesh_eval(mesh, u, v + h);
    const Point du{(pu.x - p.x) / h, (pu.y - p.y) / h};
    const Point dv{(pv.x - p.x) / h, (pv.y - p.y) / h};
    const double det = du.x * dv.y - dv.x * du.y;
    if (std::fabs(det) < 1e-12)
      break;
    const Point r{target.x - p.x, target.y - p.y};
    u = std::clamp(u + (dv.y * r.x - dv.x * r.y) / det, 0.0, 1.0);
    v = std::clamp(v + (du.x * r.y - du.y * r.x) / det, 0.0, 1.0);
  }
  return {u, v};
}

BezierMesh mesh_fit(std::vector<double> us, std::vector<double> vs, const MeshFunction &fn) {
  BezierMesh mesh{std::move(us), std::move(vs), {}};
  const std::size_t m = mesh.us.size(), n = mesh.vs.size();
  const std::size_t w = 3 * m - 2;
  mesh.points.assign(w * (3 * n - 2), Point{});
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const double v0 = mesh.vs[j], dv = (mesh.vs[j + 1] - v0) / 3;
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const double u0 = mesh.us[i], du = (mesh.us[i + 1] - u0) / 3;
      Point f[4][4];
      for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a)
          f[b][a] = fn(u0 + a * du, v0 + b * dv);
      for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a) {
          Point p{0, 0};
          for (int b2 = 0; b2 < 4; ++b2)
            for (int a2 = 0; a2 < 4; ++a2) {
              const double k = kInverse[b][b2] * kInverse[a][a2];
              p.x += k * f[b2][a2].x;
              p.y += k * f[b2][a2].y;
            }
          mesh.points[(3 * j + b) * w + 3 * i + a] = p;
        }
    }
  }
  return mesh;
}

BezierMesh mesh_new_grid(const Rect &bounds, int cols, int rows) {
  const double w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
  return mesh_fit(detail::even_knots(cols), detail::even_knots(rows), [&](double u, double v) {
    return Point{bounds.x0 + u * w, bounds.y0 + v * h};
  });
}

bool mesh_split_u(BezierMesh &mesh, double u) {
  const auto cell = locate_knot_cell(mesh.us, u);
  const double e = cell.local;
  if (!(e >= 0.01 && e <= 0.99))
    return false;
  const std::size_t w = point_columns(mesh), rows = mesh.points.size() / w;
  const std::size_t c0 = 3 * cell.index;
  std::vector<Point> out;
  out.reserve(rows * (w + 3));
  for (std::size_t r = 0; r < rows; ++r) {
    const Point *row = &mesh.points[r * w];
    out.insert(out.end(), row, row + c0);
    const Point p0 = row[c0], p1 = row[c0 + 1], p2 = row[c0 + 2], p3 = row[c0 + 3];
    const Point a = lerp(p0, p1, e), b = lerp(p1, p2, e), c = lerp(p2, p3, e);
    const Point ab = lerp(a, b, e), bc = lerp(b, c, e);
    const Point x = lerp(ab, bc, e);
    out.insert(out.end(), {p0, a, ab, x, bc, c});
    out.insert(out.end(), row + c0 + 3, row + w);
  }
  mesh.points = std::move(out);
  mesh.us.insert(mesh.us.begin() + static_cast<std::ptrdiff_t>(cell.index) + 1,
                 std::clamp(u, 0.0, 1.0));
  return true;
}

bool mesh_remove_u_knot(BezierMesh &mesh, std::size_t k) {
  const std::size_t m = mesh.us.size();
  if (k == 0 || k + 1 >= m)
    return false;
  const double a = mesh.us[k - 1], b = mesh.us[k], c = mesh.us[k + 1];
  const double t = (b - a) / (c - a);
  const std::size_t w = point_columns(mesh), rows = mesh.points.size() / w;
  std::vector<Point> out;
  out.reserve(rows * (w - 3));
  for (std::size_t r = 0; r < rows; ++r) {
    const Point *row = &mesh.points[r * w];
    const Point p0 = row[3 * (k - 1)], q1 = row[3 * k - 2], q2 = row[3 * k + 2],
                p3 = row[3 * (k + 1)];
    out.insert(out.end(), row, row + 3 * (k - 1) + 1);
    out.push_back({(q1.x - (1 - t) * p0.x) / t, (q1.y - (1 - t) * p0.y) / t});
    out.push_back({(q2.x - t * p3.x) / (1 - t), (q2.y - t * p3.y) / (1 - t)});
    out.insert(out.end(), row + 3 * (k + 1), row + w);
  }
  mesh.points = std::move(out);
  mesh.us.erase(mesh.us.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

void mesh_transpose(BezierMesh &mesh) {
  const std::size_t w = point_columns(mesh), h = 3 * mesh.vs.size() - 2;
  std::vector<Point> out(mesh.points.size());
  for (std::size_t r = 0; r < h; ++r)
    for (std::size_t c = 0; c < w; ++c)
      out[c * h + r] = mesh.points[r * w + c];
  mesh.points = std::move(out);
  std::swap(mesh.us, mesh.vs);
}

} // namespace geom
