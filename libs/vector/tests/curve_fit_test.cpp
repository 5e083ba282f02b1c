#include "vector/curve_fit.hpp"

#include "vector/hit_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using doc::Point;

std::vector<Point> circle_trail(int n, double r, bool repeat_start = false) {
  std::vector<Point> pts;
  for (int i = 0; i < n + (repeat_start ? 1 : 0); ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts.push_back({100 + r * std::cos(a), 100 + r * std::sin(a)});
  }
  return pts;
}

// The largest distance of any trail point from the fitted subpath.
double worst_distance(const doc::Subpath &sub, const std::vector<Point> &pts) {
  double worst = 0;
  const auto segs = doc::subpath_segments(sub);
  for (const Point q : pts) {
    double best = INFINITY;
    for (const auto &s : segs)
      best = std::min(best, vector::nearest_on_segment(s.p0, s.p1, s.p2, s.p3, q).distance);
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(PointAlongPolyline, WalksWrapsAndStops) {
  const std::vector<Point> sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(vector::point_along_polyline(sq, 0, 15, true, false), (Point{10, 5}));
  EXPECT_EQ(vector::point_along_polyline(sq, 0, 5, false, true), (Point{0, 5}));
  EXPECT_EQ(vector::point_along_polyline(sq, 0, 5, false, false), (Point{0, 0}));
  EXPECT_EQ(vector::point_along_polyline(sq, 1, 100, true, false), (Point{0, 10}));
  EXPECT_EQ(vector::point_along_polyline(sq, 2, 100, true, true), (Point{10, 10}));
}

TEST(DetectCorners, EqualValuesRejectAndCutCornersPickTheLower) {
  const std::vector<Point> sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(vector::detect_corners(sq, 1.5, true).empty());
  // A rectangle with its top-left corner cut: the cut vertices turn by only 45 degrees, and of
  // the three right angles (all of value 0) only the first survives, because the previous
  // vertex is always examined and an equal value there rejects.
  const std::vector<Point> cut{{1, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 1}};
  EXPECT_EQ(vector::detect_corners(cut, 1.5, true), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(vector::detect_corners(circle_trail(64, 40), 1.5, true).empty());
  EXPECT_TRUE(vector::detect_corners(std::vector<Point>{{0, 0}, {5, 0}, {5, 5}}, 1, false) ==
              std::vector<std::size_t>{1});
}

TEST(FitCubic, TwoPointsAndDepthLimitGiveTangentSegments) {
  std::vector<vector::FitSegment> out;
  const std::vector<Point> two{{0, 0}, {9, 0}};
  vector::fit_cubic(two, {1, 0}, {-1, 0}, 0.01, out, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].segment, (doc::Segment{{0, 0}, {3, 0}, {6, 0}, {9, 0}}));
  out.clear();
  const auto zig = circle_trail(12, 10);
  vector::fit_cubic(zig, {0, 1}, {0, -1}, 1e-30, out, 41);
  EXPECT_EQ(out.size(), 1u);
}

TEST(FitClosedContour, SmoothLoopWithinTolerance) {
  const auto trail = circle_trail(200, 50);
  const doc::Subpath sub = vector::fit_closed_contour(trail, 0.25, 1.5);
  EXPECT_TRUE(sub.closed);
  EXPECT_LT(sub.knots.size(), 20u);
  for (const auto &k : sub.knots)
    EXPECT_TRUE(k.smooth);
  EXPECT_LT(worst_distance(sub, trail), 0.25);
}

TEST(FitFreehand, ShortTrailsAndBadPoints) {
  const std::vector<Point> two{{0, 0}, {10, 0}};
  const auto line = vector::fit_freehand_path(two, 2, false);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->knots.size(), 2u);
  EXPECT_FALSE(line->closed);
  EXPECT_NEAR(line->knots[0].out_ctrl.x, 10.0 / 3, 1e-12);
  EXPECT_FALSE(vector::fit_freehand_path(two, 2, true));
  EXPECT_FALSE(vector::fit_freehand_path(std::vector<Point>{{1, 1}, {1, 1.1}}, 2, false));
  const std::vector<Point> with_nan{{0, 0}, {std::nan(""), 3}, {1e10, 0}, {10, 0}};
  const auto skipped = vector::fit_freehand_path(with_nan, 2, false);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->knots.back().anchor, (Point{10, 0}));
}

TEST(FitFreehand, ToleranceIsClamped) {
  const auto trail = circle_trail(90, 30);
  EXPECT_EQ(vector::fit_freehand_path(trail, 0, false),
            vector::fit_freehand_path(trail, 0.1, false));
  EXPECT_EQ(vector::fit_freehand_path(trail, 500, true),
            vector::fit_freehand_path(trail, 100, true));
  EXPECT_EQ(vector::fit_freehand_path(trail, std::nan(""), true),
            vector::fit_freehand_path(trail, 2, true));
}

TEST(FitFreehand, OpenStrokeFollowsTheTrailAndKeepsCorners) {
  std::vector<Point> trail;
  for (int i = 0; i <= 40; ++i)
    trail.push_back({double(i), 10 * std::sin(i / 8.0)});
  for (int i = 1; i <= 40; ++i)
    trail.push_back({40, 10 * std::sin(5.0) + i});
  const auto sub = vector::fit_freehand_path(trail, 1, false);
  ASSERT_TRUE(sub);
  EXPECT_LT(worst_distance(*sub, trail), 1.0);
  EXPECT_FALSE(sub->knots.front().smooth);
  EXPECT_FALSE(sub->knots.back().smooth);
  const bool has_corner = std::ranges::any_of(
      sub->knots, [](const doc::Knot &k) { return !k.smooth && std::abs(k.anchor.x - 40) < 1e-9; });
  EXPECT_TRUE(has_corner);
}

TEST(FitFreehand, LongTrailsAreThinned) {
  std::vector<Point> trail;
  for (int i = 0; i < 200000; ++i)
    trail.push_back({i * 0.01, std::sin(i * 0.0001) * 20});
  const auto sub = vector::fit_freehand_path(trail, 0.5, false);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->knots.back().anchor, trail.back());
}

} // namespace
