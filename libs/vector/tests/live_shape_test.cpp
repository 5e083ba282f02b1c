#include "vector/live_shape.hpp"

#include "vector/coverage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

using doc::Knot;
using doc::Path;
using doc::Point;

const std::vector<Knot> &knots(const Path &p) { return p.subpaths.at(0).knots; }

void expect_shape_record(const Path &p) {
  ASSERT_EQ(p.subpaths.size(), 1u);
  EXPECT_TRUE(p.subpaths[0].closed);
  EXPECT_EQ(p.subpaths[0].op, doc::SubpathOp::Combine);
  EXPECT_EQ(p.fill_rule, doc::FillRule::NonZero);
  EXPECT_FALSE(p.inverted);
}

double area(const Path &p, const geom::IntRect &r) {
  const auto cov = vector::path_coverage(p, r);
  return std::accumulate(cov.begin(), cov.end(), 0.0);
}

TEST(RectPath, NegativeSizesAreNormalised) {
  EXPECT_EQ(vector::rect_path(5, 0, -10, 4, {}), vector::rect_path(-5, 0, 10, 4, {}));
  const Path plain = vector::rect_path(1, 2, 3, 4, {-1, 0, -5, 0});
  expect_shape_record(plain);
  EXPECT_EQ(plain, vector::plain_rect_path(1, 2, 3, 4));
  EXPECT_EQ(knots(plain)[0].anchor, (Point{1, 2}));
  EXPECT_EQ(knots(plain)[2].anchor, (Point{4, 6}));
}

TEST(RectPath, FullRadiiMergeToFourKnots) {
  const Path round = vector::rect_path(0, 0, 20, 20, {10, 10, 10, 10});
  expect_shape_record(round);
  ASSERT_EQ(knots(round).size(), 4u);
  const Knot &top = knots(round)[0];
  EXPECT_EQ(top.anchor, (Point{10, 0}));
  EXPECT_EQ(top.in_ctrl, (Point{10 - vector::kKappa * 10, 0}));
  EXPECT_EQ(top.out_ctrl, (Point{10 + vector::kKappa * 10, 0}));
  // Four Bezier quarter arcs enclose a little less than the true circle (under 0.1 %).
  EXPECT_NEAR(area(round, {-1, -1, 21, 21}), std::numbers::pi * 100, 0.3);
}

TEST(RectPath, OversizedRadiusIsScaled) {
  // 30 on a 20 x 10 rectangle: scaled by min(20 / 30, 10 / 30) to 10, so the arc's start
  // meets the bottom-left corner and the two knots merge.
  const Path p = vector::rect_path(0, 0, 20, 10, {30, 0, 0, 0});
  ASSERT_EQ(knots(p).size(), 4u);
  EXPECT_EQ(knots(p)[0].anchor, (Point{10, 0}));
  EXPECT_EQ(knots(p)[1].anchor, (Point{20, 0}));
  EXPECT_EQ(knots(p).back().anchor, (Point{0, 10}));
  EXPECT_EQ(knots(p).back().in_ctrl, (Point{0, 10}));
  EXPECT_EQ(knots(p).back().out_ctrl, (Point{0, 10 - vector::kKappa * 10}));
  EXPECT_NEAR(area(p, {-1, -1, 21, 11}), 200 - 100 + std::numbers::pi * 25, 0.1);
}

TEST(EllipsePath, StartsAtTopWithHandlesAlongIt) {
  const Path e = vector::ellipse_path(0, 0, 40, 20);
  expect_shape_record(e);
  ASSERT_EQ(knots(e).size(), 4u);
  EXPECT_EQ(knots(e)[0].anchor, (Point{20, 0}));
  EXPECT_GT(knots(e)[0].out_ctrl.x, 20);
  EXPECT_LT(knots(e)[0].in_ctrl.x, 20);
  EXPECT_TRUE(knots(e)[0].smooth);
  EXPECT_NEAR(area(e, {-1, -1, 41, 21}), std::numbers::pi * 200, 0.2);
}

TEST(PolygonPath, SidesAreClampedAndStarsAlternate) {
  struct Case {
    std::uint32_t sides;
    double ratio;
    std::size_t knots;
  };
  for (const Case c : {Case{0, 0, 3}, Case{2, 0, 3}, Case{1000, 0, 100}, Case{5, 0.5, 10},
                       Case{5, 1, 5}, Case{5, std::nan(""), 5}}) {
    const Path p = vector::polygon_path(0, 0, 10, 10, c.sides, c.ratio);
    expect_shape_record(p);
    EXPECT_EQ(knots(p).size(), c.knots) << c.sides << " " << c.ratio;
    EXPECT_NEAR(knots(p)[0].anchor.x, 5, 1e-12);
    EXPECT_NEAR(knots(p)[0].anchor.y, 0, 1e-12);
  }
  const Path star = vector::polygon_path(0, 0, 10, 10, 5, 0.5);
  const Point inner = knots(star)[1].anchor;
  EXPECT_NEAR(std::hypot(inner.x - 5, inner.y - 5), 2.5, 1e-12);
  EXPECT_GT(inner.x, 5); // clockwise on screen
}

TEST(LinePath, ThicknessAroundTheSegment) {
  const Path h = vector::line_path({0, 5}, {10, 5}, 2);
  expect_shape_record(h);
  EXPECT_NEAR(area(h, {-1, 0, 11, 10}), 20, 1e-4);
  const Path dot = vector::line_path({3, 3}, {3, 3}, 4);
  EXPECT_EQ(knots(dot)[0].anchor, (Point{3, 5}));
  EXPECT_EQ(knots(dot)[2].anchor, (Point{3, 1}));
  for (const double w : {-3.0, std::nan("")}) {
    const Path flat = vector::line_path({0, 0}, {4, 0}, w);
    for (const Knot &k : knots(flat))
      EXPECT_EQ(k.anchor.y, 0);
  }
}

TEST(LiveShapeToPath, DispatchesOnTheVariant) {
  EXPECT_EQ(vector::live_shape_to_path({doc::LiveShape::Ellipse{{1, 2, 3, 4}}}),
            vector::ellipse_path(1, 2, 3, 4));
  EXPECT_EQ(vector::live_shape_to_path({doc::LiveShape::Rect{{1, 2, 30, 40}, {1, 2, 3, 4}}}),
            vector::rect_path(1, 2, 30, 40, {1, 2, 3, 4}));
  EXPECT_EQ(vector::live_shape_to_path({doc::LiveShape::Polygon{{0, 0, 9, 9}, 6, 0.3}}),
            vector::polygon_path(0, 0, 9, 9, 6, 0.3));
  EXPECT_EQ(vector::live_shape_to_path({doc::LiveShape::Line{{0, 0}, {5, 5}, 2}}),
            vector::line_path({0, 0}, {5, 5}, 2));
}

} // namespace
