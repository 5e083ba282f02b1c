#include "doc/path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using doc::Knot;
using doc::Path;
using doc::Point;
using doc::Subpath;

Knot corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, false}; }

TEST(PathBounds, IncludesHandlesAndSkipsEmptySubpaths) {
  Path path;
  path.subpaths.push_back({});
  path.subpaths.push_back({false, {{{5, 5}, {0, 10}, {10, 0}, true}}, doc::SubpathOp::Combine});
  EXPECT_EQ(doc::path_bounds(path), (geom::Rect{0, 0, 10, 10}));
}

TEST(PathBounds, NoneWithoutKnots) {
  Path path;
  EXPECT_FALSE(doc::path_bounds(path));
  path.subpaths.resize(3);
  EXPECT_FALSE(doc::path_bounds(path));
}

TEST(PathBounds, NanLosesAgainstNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Path path;
  path.subpaths.push_back({true, {{{nan, 2}, {1, nan}, {3, 4}, false}, corner(-1, 7)}, {}});
  EXPECT_EQ(doc::path_bounds(path), (geom::Rect{-1, 2, 3, 7}));
}

TEST(SubpathSegments, CountsFollowClosedFlag) {
  struct Case {
    std::size_t knots;
    bool closed;
    std::size_t segments;
  };
  for (const Case c : {Case{0, true, 0}, Case{1, true, 0}, Case{1, false, 0}, Case{2, false, 1},
                       Case{2, true, 2}, Case{4, true, 4}, Case{4, false, 3}}) {
    Subpath sub;
    sub.closed = c.closed;
    for (std::size_t i = 0; i < c.knots; ++i)
      sub.knots.push_back(corner(double(i), 0));
    EXPECT_EQ(doc::subpath_segments(sub).size(), c.segments) << c.knots << " closed " << c.closed;
  }
}

TEST(SubpathSegments, ClosingSegmentReturnsToFirstKnot) {
  Subpath sub{true, {{{0, 0}, {-1, 0}, {1, 0}, false}, {{10, 0}, {9, 1}, {11, 1}, false}}, {}};
  const auto segs = doc::subpath_segments(sub);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0], (doc::Segment{{0, 0}, {1, 0}, {9, 1}, {10, 0}}));
  EXPECT_EQ(segs[1], (doc::Segment{{10, 0}, {11, 1}, {-1, 0}, {0, 0}}));
}

TEST(PathTransform, MapsEveryPointAndKeepsFlags) {
  Path path;
  path.fill_rule = doc::FillRule::EvenOdd;
  path.inverted = true;
  path.subpaths.push_back({true, {{{1, 2}, {3, 4}, {5, 6}, true}}, doc::SubpathOp::Exclude});
  EXPECT_EQ(doc::path_transform(path, geom::Affine::identity()), path);

  const Path moved = doc::path_transform(path, geom::Affine::translate(10, -1));
  Path want = path;
  want.subpaths[0].knots[0] = {{11, 1}, {13, 3}, {15, 5}, true};
  EXPECT_EQ(moved, want);
}

} // namespace
