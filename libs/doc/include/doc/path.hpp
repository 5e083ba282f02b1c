#pragma once
// Vector paths: cubic Bezier subpaths with a fill rule. Work paths, saved paths, vector masks,
// shape layers and type on a path all hold their geometry this way. Coordinates are document
// pixels, y downwards. The helpers here are pure and never fail.

#include "geom/affine.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace doc {

using geom::Point;

// One anchor point with the handles of the segments arriving at and leaving it. A corner with
// retracted handles has in_ctrl = out_ctrl = anchor.
struct Knot {
  Point anchor;
  Point in_ctrl;
  Point out_ctrl;
  bool smooth = false; // handles stay collinear when one is moved
  friend bool operator==(const Knot &, const Knot &) = default;
};

// How a subpath combines with the subpaths before it.
enum class SubpathOp : std::uint8_t {
  Combine = 0,
  Subtract = 1,
  Intersect = 2,
  Exclude = 3,
  Join = 4
};

struct Subpath {
  bool closed = false;
  std::vector<Knot> knots;
  SubpathOp op = SubpathOp::Combine;
  friend bool operator==(const Subpath &, const Subpath &) = default;
};

enum class FillRule : std::uint8_t { NonZero = 0, EvenOdd = 1 };

struct Path {
  std::vector<Subpath> subpaths;
  FillRule fill_rule = FillRule::NonZero;
  bool inverted = false; // coverage is inverted (vector masks)
  friend bool operator==(const Path &, const Path &) = default;
};

// One cubic segment's control polygon.
struct Segment {
  Point p0, p1, p2, p3;
  friend bool operator==(const Segment &, const Segment &) = default;
};

// The smallest rectangle holding every anchor and handle (so it may exceed the curve); NaN
// coordinates are ignored. None when no subpath has a knot. Single pass, no allocation.
std::optional<geom::Rect> path_bounds(const Path &path) noexcept;

// Every anchor and handle mapped by the transform; everything else copied.
Path path_transform(const Path &path, const geom::Affine &transform);

// Segment i leaves knot i for knot i + 1; a closed subpath adds the segment from its last knot
// back to the first. Fewer than two knots give no segments.
std::vector<Segment> subpath_segments(const Subpath &subpath);

} // namespace doc
