#include "vector/flatten.hpp"

#include "base/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vector {
namespace {

double cross(Point a, Point b) noexcept { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) noexcept { return a.x * b.x + a.y * b.y; }
Point sub(Point a, Point b) noexcept { return {a.x - b.x, a.y - b.y}; }

bool same_point(Point a, Point b) noexcept {
  return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12;
}

Point cubic_at(const doc::Segment &s, double t) noexcept {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * s.p0.x + b1 * s.p1.x + b2 * s.p2.x + b3 * s.p3.x,
          b0 * s.p0.y + b1 * s.p1.y + b2 * s.p2.y + b3 * s.p3.y};
}

// Saturating conversion of a non-negative double to an unsigned count (negative and NaN to 0).
std::uint64_t to_count(double v) noexcept {
  if (!(v > 0))
    return 0;
  if (v >= 18446744073709551615.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

struct Emitter {
  FlatSubpath &out;

  void push(Point p, bool anchor) {
    out.points.push_back(p);
    out.anchors.push_back(anchor);
  }
  // Appends p unless it repeats the last point, in which case an anchor flag is carried over.
  void push_unique(Point p, bool anchor) {
    if (same_point(out.points.back(), p)) {
      if (anchor)
        out.anchors.back() = true;
      return;
    }
    push(p, anchor);
  }
};

std::uint64_t count_points(const doc::Path &path, double tolerance) {
  std::uint64_t total = 0;
  for (const doc::Subpath &sub : path.subpaths) {
    total = base::saturating_add(total, 1);
    for (const doc::Segment &s : doc::subpath_segments(sub))
      total =
          base::saturating_add(total, segment_is_straight(s) ? 1 : curve_chord_count(s, tolerance));
  }
  return total;
}

void emit_subpath(const doc::Subpath &sub, double tolerance, double scale, FlatSubpath &out) {
  out.closed = sub.closed;
  if (sub.knots.empty())
    return;
  Emitter emit{out};
  emit.push(sub.knots.front().anchor, true);
  for (const doc::Segment &s : doc::subpath_segments(sub)) {
    if (segment_is_straight(s)) {
      emit.push_unique(s.p3, true);
      continue;
    }
    std::uint64_t n = curve_chord_count(s, tolerance);
    if (scale < 1)
      n = std::max<std::uint64_t>(1, to_count(static_cast<double>(n) * scale));
    for (std::uint64_t i = 1; i <= n; ++i)
      emit.push_unique(cubic_at(s, static_cast<double>(i) / static_cast<double>(n)), i == n);
  }
  if (sub.closed && out.points.size() >= 2 && same_point(out.points.front(), out.points.back())) {
    out.points.pop_back();
    out.anchors.pop_back();
    out.anchors.front() = true;
  }
}

} // namespace

bool segment_is_straight(const doc::Segment &s) noexcept {
  const Point d = sub(s.p3, s.p0);
  const double l2 = dot(d, d);
  const Point c1 = sub(s.p1, s.p0), c2 = sub(s.p2, s.p0);
  if (l2 < 1e-24)
    return std::abs(c1.x) < 1e-9 && std::abs(c1.y) < 1e-9 && std::abs(c2.x) < 1e-9 &&
           std::abs(c2.y) < 1e-9;
  const double len = std::sqrt(l2);
  for (const Point c : {c1, c2}) {
    const double t = dot(c, d) / l2;
    if (!(std::abs(cross(c, d)) / len < 1e-9) || !(t >= -1e-9 && t <= 1.000000001))
      return false;
  }
  return true;
}

std::uint32_t curve_chord_count(const doc::Segment &s, double tolerance) noexcept {
  const double polygon = std::hypot(s.p1.x - s.p0.x, s.p1.y - s.p0.y) +
                         std::hypot(s.p2.x - s.p1.x, s.p2.y - s.p1.y) +
                         std::hypot(s.p3.x - s.p2.x, s.p3.y - s.p2.y);
  const double relative = 0.001 * polygon;
  double e = std::isnan(relative) ? tolerance : std::min(tolerance, relative);
  e = std::max(e, 0.0001);
  const double d1 = std::hypot(s.p0.x - 2 * s.p1.x + s.p2.x, s.p0.y - 2 * s.p1.y + s.p2.y);
  const double d2 = std::hypot(s.p1.x - 2 * s.p2.x + s.p3.x, s.p1.y - 2 * s.p2.y + s.p3.y);
  const double d = std::isnan(d2) ? d1 : std::max(d1, d2);
  const double n = std::ceil(std::sqrt(0.75 * d / e));
  if (!std::isfinite(n))
    return 1;
  const std::uint64_t count = to_count(n);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(count, 1, kMaxCurveChords));
}

std::vector<FlatSubpath> flatten_path_points(const doc::Path &path, double tolerance) {
  const std::uint64_t total = count_points(path, tolerance);
  const double scale = total > kMaxFlatPoints
                           ? static_cast<double>(kMaxFlatPoints) / static_cast<double>(total)
                           : 1.0;
  std::vector<FlatSubpath> out(path.subpaths.size());
  for (std::size_t i = 0; i < path.subpaths.size(); ++i)
    emit_subpath(path.subpaths[i], tolerance, scale, out[i]);
  return out;
}

} // namespace vector
