#include "vector/curve_fit.hpp"

#include "stroke_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace vector {
namespace {

using detail::dot;
using detail::length;
using detail::operator+;
using detail::operator-;
using detail::operator*;

constexpr int kMaxDepth = 40;
constexpr double kCornerCosine = 0.5000000000000001;

Point unit12(Point v) {
  const double l = length(v);
  return l > 1e-12 ? Point{v.x / l, v.y / l} : Point{0, 0};
}

Point bezier(const doc::Segment &s, double t) {
  const double u = 1 - t;
  return u * u * u * s.p0 + 3 * u * u * t * s.p1 + 3 * u * t * t * s.p2 + t * t * t * s.p3;
}
Point bezier_d1(const doc::Segment &s, double t) {
  const double u = 1 - t;
  return 3 * (u * u * (s.p1 - s.p0) + 2 * u * t * (s.p2 - s.p1) + t * t * (s.p3 - s.p2));
}
Point bezier_d2(const doc::Segment &s, double t) {
  return 6 * ((1 - t) * (s.p2 - 2 * s.p1 + s.p0) + t * (s.p3 - 2 * s.p2 + s.p1));
}

std::vector<double> chord_parameters(std::span<const Point> p) {
  std::vector<double> u(p.size(), 0.0);
  for (std::size_t i = 1; i < p.size(); ++i)
    u[i] = u[i - 1] + length(p[i] - p[i - 1]);
  const double total = u.back();
  if (total > 0)
    for (double &v : u)
      v /= total;
  return u;
}

// One Newton-Raphson step of every parameter towards its nearest curve point.
void reparameterise(std::span<const Point> p, const doc::Segment &s, std::vector<double> &u) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point d = bezier(s, u[i]) - p[i], q1 = bezier_d1(s, u[i]), q2 = bezier_d2(s, u[i]);
    const double f = dot(d, q1), df = dot(q1, q1) + dot(d, q2);
    if (std::abs(df) >= 1e-12)
      u[i] = std::min(std::max(u[i] - f / df, 0.0), 1.0);
  }
}

doc::Segment tangent_segment(std::span<const Point> p, Point t1, Point t2) {
  const Point a = p.front(), b = p.back();
  const double d = length(b - a);
  return {a, a + (d / 3) * t1, b + (d / 3) * t2, b};
}

double distance_to_chord(Point p, Point a, Point b) {
  const Point ab = b - a;
  const double l2 = dot(ab, ab);
  if (l2 <= 1e-18)
    return length(p - a);
  const double t = std::clamp(dot(p - a, ab) / l2, 0.0, 1.0);
  return length(p - (a + t * ab));
}

// Whether vertex i is a strict local minimum of the turning value within the window (equal
// values behind it reject it, so the earliest of equal minima survives).
bool local_minimum(std::span<const Point> p, const std::vector<double> &value, std::size_t i,
                   double window, bool closed) {
  const std::size_t n = p.size();
  for (const bool forward : {true, false}) {
    double walked = 0;
    std::size_t k = i;
    while (walked < window) {
      if (!closed && (forward ? k + 1 >= n : k == 0))
        break;
      const std::size_t next = forward ? (k + 1) % n : (k + n - 1) % n;
      if (next == i)
        break;
      if (forward ? value[next] < value[i] : value[next] <= value[i])
        return false;
      walked += length(p[next] - p[k]);
      k = next;
    }
  }
  return true;
}

std::vector<doc::Knot> knots_of_closed(const std::vector<FitSegment> &segs) {
  std::vector<doc::Knot> knots(segs.size());
  for (std::size_t j = 0; j < segs.size(); ++j) {
    knots[j].anchor = segs[j].segment.p0;
    knots[j].out_ctrl = segs[j].segment.p1;
    knots[j].smooth = !segs[j].corner;
    knots[(j + 1) % segs.size()].in_ctrl = segs[j].segment.p2;
  }
  return knots;
}

// Thins a freehand trail: every stride-th finite point at least `gap` from the last taken one.
std::vector<Point> thin_trail(std::span<const Point> points, double gap) {
  const std::size_t count = points.size();
  const std::size_t stride = std::max<std::size_t>(1, (count + 4095) / 4096);
  std::vector<Point> taken;
  for (std::size_t k = 0; k < count && taken.size() < 4097; ++k) {
    if (k % stride != 0 && k + 1 != count)
      continue;
    const Point p = points[k];
    if (!(std::abs(p.x) < 1e9) || !(std::abs(p.y) < 1e9))
      continue;
    if (taken.empty() || length(p - taken.back()) >= gap)
      taken.push_back(p);
    else if (k + 1 == count && taken.size() > 1)
      taken.back() = p;
  }
  return taken;
}

std::vector<FitSegment> fit_open_trail(std::span<const Point> p, double tolerance, double window) {
  std::vector<std::size_t> breaks{0};
  for (const std::size_t c : detect_corners(p, window, false))
    breaks.push_back(c);
  breaks.push_back(p.size() - 1);
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  std::vector<FitSegment> segs;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    const std::size_t a = breaks[k], b = breaks[k + 1];
    if (b >= p.size() || b - a + 1 < 2)
      continue;
    const auto piece = p.subspan(a, b - a + 1);
    const std::size_t first = segs.size();
    const bool flat = std::ranges::all_of(
        piece, [&](Point q) { return distance_to_chord(q, p[a], p[b]) <= tolerance; });
    if (flat) {
      const Point third = (1.0 / 3) * (p[b] - p[a]);
      segs.push_back({{p[a], p[a] + third, p[b] - third, p[b]}, false});
    } else {
      const double reach = std::max(window, std::min(length(p[b] - p[a]) / 3, 2 * window));
      const Point t1 = unit12(point_along_polyline(piece, 0, reach, true, false) - p[a]);
      const Point t2 =
          unit12(point_along_polyline(piece, piece.size() - 1, reach, false, false) - p[b]);
      fit_cubic(piece, t1, t2, tolerance * tolerance, segs, 0);
    }
    if (segs.size() > first)
      segs[first].corner = true;
  }
  return segs;
}

doc::Subpath open_subpath(const std::vector<FitSegment> &segs) {
  doc::Subpath sub;
  for (std::size_t j = 0; j < segs.size(); ++j) {
    const doc::Segment &s = segs[j].segment;
    const Point in = j == 0 ? s.p0 : segs[j - 1].segment.p2;
    sub.knots.push_back({s.p0, in, s.p1, j > 0 && !segs[j].corner});
  }
  if (!segs.empty()) {
    const doc::Segment &last = segs.back().segment;
    sub.knots.push_back({last.p3, last.p2, last.p3, false});
  }
  return sub;
}

} // namespace

Point point_along_polyline(std::span<const Point> points, std::size_t start, double distance,
                           bool forward, bool closed) {
  const std::size_t n = points.size();
  if (n == 0)
    return {};
  std::size_t i = std::min(start, n - 1);
  double run = 0;
  for (std::size_t step = 0; step < n; ++step) {
    if (!closed && (forward ? i + 1 >= n : i == 0))
      break;
    const std::size_t j = forward ? (i + 1) % n : (i + n - 1) % n;
    const Point edge = points[j] - points[i];
    const double len = length(edge);
    if (run + len >= distance)
      return points[i] + ((distance - run) / std::max(len, 1e-12)) * edge;
    run += len;
    i = j;
  }
  return points[i];
}

std::vector<std::size_t> detect_corners(std::span<const Point> points, double window, bool closed) {
  const std::size_t n = points.size();
  std::vector<double> value(n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!closed && (i == 0 || i + 1 == n))
      continue;
    const Point back = point_along_polyline(points, i, window, false, closed);
    const Point fwd = point_along_polyline(points, i, window, true, closed);
    value[i] = dot(unit12(points[i] - back), unit12(fwd - points[i]));
  }
  std::vector<std::size_t> corners;
  for (std::size_t i = 0; i < n; ++i)
    if (value[i] < kCornerCosine && local_minimum(points, value, i, window, closed))
      corners.push_back(i);
  return corners;
}

doc::Segment generate_bezier(std::span<const Point> p, std::span<const double> u, Point t1,
                             Point t2) {
  const Point first = p.front(), last = p.back();
  double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double v = u[i], w = 1 - v;
    const double b0 = w * w * w, b1 = 3 * v * w * w, b2 = 3 * v * v * w, b3 = v * v * v;
    const Point a1 = b1 * t1, a2 = b2 * t2;
    const Point t = p[i] - (b0 + b1) * first - (b2 + b3) * last;
    c11 += dot(a1, a1);
    c12 += dot(a1, a2);
    c22 += dot(a2, a2);
    x1 += dot(a1, t);
    x2 += dot(a2, t);
  }
  const double det = c11 * c22 - c12 * c12;
  double alpha1 = 0, alpha2 = 0;
  if (std::abs(det) > 1e-12) {
    alpha1 = (x1 * c22 - x2 * c12) / det;
    alpha2 = (c11 * x2 - c12 * x1) / det;
  }
  const double len = length(last - first);
  if (alpha1 < 1e-6 * len || alpha2 < 1e-6 * len)
    alpha1 = alpha2 = len / 3;
  return {first, first + alpha1 * t1, last + alpha2 * t2, last};
}

std::pair<std::size_t, double> max_fit_error(std::span<const Point> p, const doc::Segment &s,
                                             std::span<const double> u) {
  if (p.size() < 3)
    return {p.size() / 2, 0};
  std::pair<std::size_t, double> worst{1, -1};
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    const Point d = bezier(s, u[i]) - p[i];
    const double e = dot(d, d);
    if (e >= worst.second)
      worst = {i, e};
  }
  return worst;
}

void fit_cubic(std::span<const Point> p, Point t1, Point t2, double eps,
               std::vector<FitSegment> &out, int depth) {
  const std::size_t n = p.size();
  if (n < 2)
    return;
  if (n == 2 || depth > kMaxDepth) {
    out.push_back({tangent_segment(p, t1, t2), false});
    return;
  }
  std::vector<double> u = chord_parameters(p);
  doc::Segment seg = generate_bezier(p, u, t1, t2);
  std::pair<std::size_t, double> worst = max_fit_error(p, seg, u);
  if (worst.second < eps) {
    out.push_back({seg, false});
    return;
  }
  if (worst.second < 16 * eps) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      reparameterise(p, seg, u);
      seg = generate_bezier(p, u, t1, t2);
      worst = max_fit_error(p, seg, u);
      if (worst.second < eps) {
        out.push_back({seg, false});
        return;
      }
    }
  }
  const std::size_t k = std::min(std::max<std::size_t>(worst.first, 1), n - 2);
  Point centre = unit12(p[k - 1] - p[k + 1]);
  if (length(centre) < 0.5)
    centre = unit12(p[k - 1] - p[k]);
  fit_cubic(p.first(k + 1), t1, centre, eps, out, depth + 1);
  fit_cubic(p.subspan(k), -1.0 * centre, t2, eps, out, depth + 1);
}

doc::Subpath fit_closed_contour(std::span<const Point> contour, double tolerance, double window) {
  const std::size_t n = contour.size();
  doc::Subpath sub;
  sub.closed = true;
  if (n < 2) {
    for (const Point p : contour)
      sub.knots.push_back({p, p, p, false});
    return sub;
  }
  const double eps = tolerance * tolerance;
  const std::vector<std::size_t> corners = detect_corners(contour, window, true);
  std::vector<FitSegment> segs;
  std::vector<Point> piece;
  if (corners.empty()) {
    piece.assign(contour.begin(), contour.end());
    piece.push_back(contour[0]);
    const Point t1 = unit12(contour[1] - contour[n - 1]);
    fit_cubic(piece, t1, -1.0 * t1, eps, segs, 0);
  } else {
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const std::size_t from = corners[k], to = corners[(k + 1) % corners.size()];
      piece.clear();
      std::size_t i = from;
      do {
        piece.push_back(contour[i]);
        i = (i + 1) % n;
      } while (i != to);
      piece.push_back(contour[to]);
      const std::size_t m = piece.size();
      const std::size_t first = segs.size();
      fit_cubic(piece, unit12(piece[1] - piece[0]), unit12(piece[m - 2] - piece[m - 1]), eps, segs,
                0);
      if (segs.size() > first)
        segs[first].corner = true;
    }
  }
  sub.knots = knots_of_closed(segs);
  return sub;
}

std::optional<doc::Subpath> fit_freehand_path(std::span<const Point> points, double tolerance,
                                              bool closed) {
  const double t = std::isfinite(tolerance) ? std::min(100.0, std::max(0.1, tolerance)) : 2.0;
  const double window = std::max(2 * t, 1.5), gap = std::min(0.25 * t, 0.5);
  std::vector<Point> taken = thin_trail(points, gap);
  if (closed) {
    if (taken.size() < 3)
      return std::nullopt;
    if (taken.size() >= 4)
      while (taken.size() > 3 && length(taken.back() - taken.front()) < gap)
        taken.pop_back();
    return fit_closed_contour(taken, t, window);
  }
  if (taken.size() < 2)
    return std::nullopt;
  return open_subpath(fit_open_trail(taken, t, window));
}

} // namespace vector
