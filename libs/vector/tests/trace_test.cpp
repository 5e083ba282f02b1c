#include "vector/trace.hpp"

#include "vector/coverage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using doc::Point;
using geom::IntRect;

std::vector<float> mask(const IntRect &r, auto inside) {
  std::vector<float> m(static_cast<std::size_t>(r.width() * r.height()));
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x)
      m[static_cast<std::size_t>(y * r.width() + x)] = inside(r.x0 + x, r.y0 + y) ? 1.0f : 0.0f;
  return m;
}

TEST(TraceContours, SinglePixelIsADiamond) {
  const IntRect r{0, 0, 10, 10};
  const auto m = mask(r, [](int x, int y) { return x == 5 && y == 5; });
  const auto contours = vector::trace_contours(m, r, 0);
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(contours[0], (std::vector<Point>{{5.5, 5.0}, {5.0, 5.5}, {5.5, 6.0}, {6.0, 5.5}}));
}

TEST(TraceContours, FullPlaneFollowsItsBorderAndEmptyGivesNothing) {
  const IntRect r{3, 4, 7, 6};
  const auto contours = vector::trace_contours(std::vector<float>(8, 1.0f), r, 0);
  ASSERT_EQ(contours.size(), 1u);
  for (const Point p : contours[0]) {
    EXPECT_GE(p.x, 3.0);
    EXPECT_LE(p.x, 7.0);
  }
  // One crossing outside each border sample: 2 (w + h), each corner cut by a diagonal.
  EXPECT_EQ(contours[0].size(), 12u);
  EXPECT_EQ(contours[0][0], (Point{3.5, 4.0}));
  EXPECT_EQ(contours[0][1], (Point{3.0, 4.5}));
  EXPECT_TRUE(vector::mask_to_path(std::vector<float>(8, 0.0f), r, 0, 2).subpaths.empty());
}

TEST(TraceContours, SaddleAveragingHalfJoinsTheInsideCorners) {
  // Diagonal samples 1, 0 / 0, 1: one contour around both pixels, not two.
  const IntRect r{0, 0, 2, 2};
  const std::vector<float> saddle{1, 0, 0, 1};
  EXPECT_EQ(vector::trace_contours(saddle, r, 0).size(), 1u);
  const std::vector<float> weak{0.6f, 0, 0, 0.6f};
  EXPECT_EQ(vector::trace_contours(weak, r, 0).size(), 2u);
}

TEST(MaskToPath, RingKeepsItsHole) {
  const IntRect r{0, 0, 40, 40};
  const auto ring = mask(r, [](int x, int y) {
    const bool outer = x >= 5 && x < 35 && y >= 5 && y < 35;
    const bool hole = x >= 15 && x < 25 && y >= 15 && y < 25;
    return outer && !hole;
  });
  const doc::Path path = vector::mask_to_path(ring, r, 0, 2);
  ASSERT_EQ(path.subpaths.size(), 2u);
  EXPECT_EQ(path.subpaths[0].op, doc::SubpathOp::Combine);
  EXPECT_EQ(path.subpaths[1].op, doc::SubpathOp::Exclude);
  const auto cov = vector::path_coverage(path, r);
  EXPECT_NEAR(std::accumulate(cov.begin(), cov.end(), 0.0), 900 - 100, 6.0);
  // A filled rectangle's outline: one corner knot at each of its four cut corners.
  for (const doc::Subpath &sub : path.subpaths)
    EXPECT_EQ(std::ranges::count_if(sub.knots, [](const doc::Knot &k) { return !k.smooth; }), 4);
}

} // namespace
