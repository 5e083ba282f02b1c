#include "vector/knot_edit.hpp"

#include "stroke_geometry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vector {
namespace {

using detail::length;
using detail::operator+;
using detail::operator-;
using detail::operator*;

Point lerp(Point a, Point b, double t) { return a + t * (b - a); }

std::unexpected<base::Message> no_knot(KnotRef r) {
  return base::fail(fmt::format("no knot {} in subpath {}", r.knot, r.subpath));
}

bool valid(const doc::Path &path, KnotRef r) {
  return r.subpath < path.subpaths.size() && r.knot < path.subpaths[r.subpath].knots.size();
}

struct SegmentRef {
  doc::Knot *from;
  doc::Knot *to;
  KnotRef to_ref;
};

EditResult<SegmentRef> resolve_segment(doc::Path &path, KnotRef r) {
  if (r.subpath >= path.subpaths.size())
    return base::fail(fmt::format("no subpath {}", r.subpath));
  doc::Subpath &sub = path.subpaths[r.subpath];
  const std::uint64_t n = sub.knots.size();
  const bool last = r.knot + 1 == n;
  if (r.knot >= n || (last && !(sub.closed && n >= 2)))
    return base::fail(fmt::format("no segment leaves knot {} of subpath {}", r.knot, r.subpath));
  const std::uint64_t next = last ? 0 : r.knot + 1;
  return SegmentRef{&sub.knots[r.knot], &sub.knots[next], {r.subpath, next}};
}

bool straight(const doc::Knot &a, const doc::Knot &b) {
  return length(a.out_ctrl - a.anchor) < 1e-9 && length(b.in_ctrl - b.anchor) < 1e-9;
}

// Turns `other` to the opposite side of `moved` around the anchor, keeping its length.
void keep_collinear(Point anchor, Point moved, Point &other) {
  const double lo = length(other - anchor), lh = length(moved - anchor);
  if (lo > 1e-9 && lh > 1e-9)
    other = anchor - (lo / lh) * (moved - anchor);
}

} // namespace

Point cubic_point(Point p0, Point c1, Point c2, Point p3, double t) noexcept {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

EditResult<KnotRef> add_anchor(doc::Path &path, KnotRef from, double t) {
  if (!(std::isfinite(t) && t > 0 && t < 1))
    return base::fail("`t` must be strictly between 0 and 1");
  const auto seg = resolve_segment(path, from);
  if (!seg)
    return std::unexpected(seg.error());
  doc::Knot &a = *seg->from;
  doc::Knot &b = *seg->to;
  doc::Knot added;
  if (straight(a, b)) {
    const Point p = cubic_point(a.anchor, a.out_ctrl, b.in_ctrl, b.anchor, t);
    added = {p, p, p, false};
  } else {
    const Point p01 = lerp(a.anchor, a.out_ctrl, t), p12 = lerp(a.out_ctrl, b.in_ctrl, t),
                p23 = lerp(b.in_ctrl, b.anchor, t);
    const Point p012 = lerp(p01, p12, t), p123 = lerp(p12, p23, t);
    added = {lerp(p012, p123, t), p012, p123, true};
    a.out_ctrl = p01;
    b.in_ctrl = p23;
  }
  auto &knots = path.subpaths[from.subpath].knots;
  knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(from.knot + 1), added);
  return KnotRef{from.subpath, from.knot + 1};
}

std::vector<KnotRef> knots_in_rect(const doc::Path &path, const geom::Rect &rect) {
  // fmin/fmax ignore a NaN bound.
  const double x0 = std::fmin(rect.x0, rect.x1), x1 = std::fmax(rect.x0, rect.x1);
  const double y0 = std::fmin(rect.y0, rect.y1), y1 = std::fmax(rect.y0, rect.y1);
  std::vector<KnotRef> out;
  for (std::uint64_t s = 0; s < path.subpaths.size(); ++s) {
    const auto &knots = path.subpaths[s].knots;
    for (std::uint64_t k = 0; k < knots.size(); ++k) {
      const Point p = knots[k].anchor;
      if (x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1)
        out.push_back({s, k});
    }
  }
  return out;
}

EditResult<void> move_handle(doc::Path &path, KnotRef ref, KnotHandle handle, Point to,
                             bool independent) {
  if (!valid(path, ref))
    return no_knot(ref);
  doc::Knot &k = path.subpaths[ref.subpath].knots[ref.knot];
  Point &moved = handle == KnotHandle::In ? k.in_ctrl : k.out_ctrl;
  Point &other = handle == KnotHandle::In ? k.out_ctrl : k.in_ctrl;
  moved = to;
  if (independent)
    k.smooth = false;
  else if (k.smooth)
    keep_collinear(k.anchor, moved, other);
  return {};
}

EditResult<void> bend_segment(doc::Path &path, KnotRef from, double t, Point delta) {
  const auto seg = resolve_segment(path, from);
  if (!seg)
    return std::unexpected(seg.error());
  doc::Knot &a = *seg->from;
  doc::Knot &b = *seg->to;
  if (straight(a, b)) {
    const KnotRef both[] = {from, seg->to_ref};
    return move_knots(path, both, delta);
  }
  t = std::isfinite(t) ? std::min(0.95, std::max(0.05, t)) : 0.5;
  const double s = 1 - t;
  const double f = 1 / ((t * t + s * s) * 3 * t * s);
  a.out_ctrl = a.out_ctrl + (s * f) * delta;
  if (a.smooth)
    keep_collinear(a.anchor, a.out_ctrl, a.in_ctrl);
  b.in_ctrl = b.in_ctrl + (t * f) * delta;
  if (b.smooth)
    keep_collinear(b.anchor, b.in_ctrl, b.out_ctrl);
  return {};
}

EditResult<void> move_knots(doc::Path &path, std::span<const KnotRef> refs, Point delta) {
  std::vector<KnotRef> sorted(refs.begin(), refs.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (const KnotRef r : sorted)
    if (!valid(path, r))
      return no_knot(r);
  for (const KnotRef r : sorted) {
    doc::Knot &k = path.subpaths[r.subpath].knots[r.knot];
    k.anchor = k.anchor + delta;
    k.in_ctrl = k.in_ctrl + delta;
    k.out_ctrl = k.out_ctrl + delta;
  }
  return {};
}

EditResult<void> convert_knot(doc::Path &path, KnotRef ref, std::optional<Point> out) {
  if (!valid(path, ref))
    return no_knot(ref);
  doc::Knot &k = path.subpaths[ref.subpath].knots[ref.knot];
  if (!out) {
    k.in_ctrl = k.out_ctrl = k.anchor;
    k.smooth = false;
  } else {
    k.out_ctrl = *out;
    k.in_ctrl = 2 * k.anchor - *out;
    k.smooth = true;
  }
  return {};
}

EditResult<bool> delete_anchor(doc::Path &path, KnotRef ref) {
  if (!valid(path, ref))
    return no_knot(ref);
  std::uint64_t total = 0;
  for (const doc::Subpath &s : path.subpaths)
    total = s.knots.size() > std::numeric_limits<std::uint64_t>::max() - total
                ? std::numeric_limits<std::uint64_t>::max()
                : total + s.knots.size();
  if (total < 2)
    return base::fail("can't delete the path's only anchor point; delete the path instead");
  auto &knots = path.subpaths[ref.subpath].knots;
  if (knots.size() >= 2) {
    knots.erase(knots.begin() + static_cast<std::ptrdiff_t>(ref.knot));
    return false;
  }
  path.subpaths.erase(path.subpaths.begin() + static_cast<std::ptrdiff_t>(ref.subpath));
  return true;
}

std::vector<HandleTriple> smooth_handles(std::span<const Point> anchors,
                                         const std::vector<bool> &corners, bool closed) {
  const std::size_t n = anchors.size();
  std::vector<HandleTriple> out;
  out.reserve(n);
  for (const Point p : anchors)
    out.push_back({p, p, p});
  if (n <= 2)
    return out;
  const auto corner = [&](std::size_t i) { return i < corners.size() && corners[i]; };
  for (std::size_t i = 0; i < n; ++i) {
    if (corner(i) || (!closed && (i == 0 || i == n - 1)))
      continue;
    const Point p = anchors[i], prev = anchors[(i + n - 1) % n], next = anchors[(i + 1) % n];
    Point u;
    if (length(next - prev) > 1e-9)
      u = detail::unit(next - prev);
    else if (length(next - p) > 1e-9)
      u = detail::unit(next - p);
    else
      continue;
    out[i].in_ctrl = p - (length(p - prev) / 3) * u;
    out[i].out_ctrl = p + (length(next - p) / 3) * u;
  }
  if (closed)
    return out;
  const Point v = out[1].in_ctrl - anchors[0];
  if (!corner(0) && length(v) > 1e-9)
    out[0].out_ctrl = anchors[0] + (length(anchors[1] - anchors[0]) / 3 / length(v)) * v;
  const Point w = out[n - 2].out_ctrl - anchors[n - 1];
  if (!corner(n - 1) && length(w) > 1e-9)
    out[n - 1].in_ctrl =
        anchors[n - 1] + (length(anchors[n - 2] - anchors[n - 1]) / 3 / length(w)) * w;
  return out;
}

std::vector<KnotRef> subpath_knot_refs(const doc::Path &path, std::uint64_t subpath) {
  std::vector<KnotRef> out;
  if (subpath >= path.subpaths.size())
    return out;
  for (std::uint64_t k = 0; k < path.subpaths[subpath].knots.size(); ++k)
    out.push_back({subpath, k});
  return out;
}

EditResult<void> edit_selected_knots(doc::Path &path, std::span<const KnotRef> refs, Point delta) {
  if (auto moved = move_knots(path, refs, delta); !moved)
    return moved;
  std::vector<std::uint64_t> subs;
  for (const KnotRef r : refs)
    subs.push_back(r.subpath);
  std::sort(subs.begin(), subs.end());
  subs.erase(std::unique(subs.begin(), subs.end()), subs.end());
  for (const std::uint64_t s : subs) {
    doc::Subpath &sub = path.subpaths[s];
    std::vector<Point> anchors;
    std::vector<bool> corners;
    for (const doc::Knot &k : sub.knots) {
      anchors.push_back(k.anchor);
      corners.push_back(!k.smooth);
    }
    const auto handles = smooth_handles(anchors, corners, sub.closed);
    for (std::size_t i = 0; i < sub.knots.size(); ++i) {
      if (!sub.knots[i].smooth)
        continue;
      sub.knots[i].in_ctrl = handles[i].in_ctrl;
      sub.knots[i].out_ctrl = handles[i].out_ctrl;
    }
  }
  return {};
}

EditResult<void> toggle_knot_smooth(doc::Path &path, KnotRef ref) {
  if (!valid(path, ref))
    return no_knot(ref);
  doc::Knot &k = path.subpaths[ref.subpath].knots[ref.knot];
  if (k.smooth) {
    k.in_ctrl = k.out_ctrl = k.anchor;
    k.smooth = false;
  } else {
    k.smooth = true;
  }
  const KnotRef one[] = {ref};
  return edit_selected_knots(path, one, {0, 0});
}

} // namespace vector
