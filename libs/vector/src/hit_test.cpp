#include "vector/hit_test.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace vector {
namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Strictly nearer in the total order of doubles, so that NaN never wins.
bool nearer(double d, double best) { return std::strong_order(d, best) < 0; }

// Keeps the first candidate within the radius that is strictly nearest.
template <class Hit> struct Best {
  double radius;
  std::optional<Hit> hit;
  double best = 0;

  void offer(double d, const Hit &candidate) {
    if (!(d <= radius) || (hit && !nearer(d, best)))
      return;
    hit = candidate;
    best = d;
  }
};

} // namespace

NearestPoint nearest_on_segment(Point p0, Point c1, Point c2, Point p3, Point query) {
  const auto d = [&](double t) { return distance(cubic_point(p0, c1, c2, p3, t), query); };
  NearestPoint best{d(0), 0};
  for (int i = 1; i < 64; ++i) {
    const double t = i / 64.0, v = d(t);
    if (nearer(v, best.distance))
      best = {v, t};
  }
  if (const double v = d(1); nearer(v, best.distance))
    best = {v, 1};
  const double s = best.t - 1.0 / 64;
  for (int k = 0; k < 16; ++k) {
    const double t = std::clamp(s + k / 512.0, 0.0, 1.0), v = d(t);
    if (v < best.distance)
      best = {v, t};
  }
  const double t = std::clamp(s + 1.0 / 32, 0.0, 1.0), v = d(t);
  if (v < best.distance)
    best = {v, t};
  return best;
}

std::optional<PathHit> hit_test_path(const doc::Path &path, Point point, double radius,
                                     std::span<const HandleRef> handles) {
  Best<HandleHit> handle{radius, {}};
  for (const HandleRef &h : handles) {
    if (h.subpath >= path.subpaths.size() || h.knot >= path.subpaths[h.subpath].knots.size())
      continue;
    const doc::Knot &k = path.subpaths[h.subpath].knots[h.knot];
    handle.offer(distance(point, h.handle == KnotHandle::In ? k.in_ctrl : k.out_ctrl),
                 {h.subpath, h.knot, h.handle});
  }
  if (handle.hit)
    return *handle.hit;

  Best<AnchorHit> anchor{radius, {}};
  for (std::uint64_t s = 0; s < path.subpaths.size(); ++s)
    for (std::uint64_t k = 0; k < path.subpaths[s].knots.size(); ++k)
      anchor.offer(distance(point, path.subpaths[s].knots[k].anchor), {s, k});
  if (anchor.hit)
    return *anchor.hit;

  Best<SegmentHit> segment{radius, {}};
  for (std::uint64_t s = 0; s < path.subpaths.size(); ++s) {
    const auto segs = doc::subpath_segments(path.subpaths[s]);
    for (std::uint64_t i = 0; i < segs.size(); ++i) {
      const NearestPoint n =
          nearest_on_segment(segs[i].p0, segs[i].p1, segs[i].p2, segs[i].p3, point);
      segment.offer(n.distance, {s, i, n.t});
    }
  }
  if (segment.hit)
    return *segment.hit;
  return std::nullopt;
}

} // namespace vector
