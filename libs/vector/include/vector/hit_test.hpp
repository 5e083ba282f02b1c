#pragma once
// What of a path lies under the pointer, in three tiers: a listed handle, else an anchor, else
// a point on a segment; the nearest within the radius wins each tier, ties to the earlier.
// Pure; allocates only the segment list of one subpath at a time.

#include "doc/path.hpp"
#include "vector/knot_edit.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace vector {

struct HandleRef {
  std::uint64_t subpath = 0;
  std::uint64_t knot = 0;
  KnotHandle handle = KnotHandle::In;
  friend bool operator==(const HandleRef &, const HandleRef &) = default;
};

struct AnchorHit {
  std::uint64_t subpath = 0, knot = 0;
  friend bool operator==(const AnchorHit &, const AnchorHit &) = default;
};
struct HandleHit {
  std::uint64_t subpath = 0, knot = 0;
  KnotHandle handle = KnotHandle::In;
  friend bool operator==(const HandleHit &, const HandleHit &) = default;
};
// On the segment leaving `knot`, at curve parameter t in [0, 1].
struct SegmentHit {
  std::uint64_t subpath = 0, knot = 0;
  double t = 0;
  friend bool operator==(const SegmentHit &, const SegmentHit &) = default;
};

using PathHit = std::variant<AnchorHit, HandleHit, SegmentHit>;

struct NearestPoint {
  double distance = 0;
  double t = 0;
};

// 65 coarse samples, then 17 steps of 1/512 around the best.
NearestPoint nearest_on_segment(Point p0, Point c1, Point c2, Point p3, Point query);

std::optional<PathHit> hit_test_path(const doc::Path &path, Point point, double radius,
                                     std::span<const HandleRef> handles);

} // namespace vector
