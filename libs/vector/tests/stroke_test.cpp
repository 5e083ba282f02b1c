#include "vector/coverage.hpp"
#include "vector/stroke.hpp"

#include "dash.hpp"
#include "path_builders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

using doc::LineCap;
using doc::LineJoin;
using doc::Point;
using geom::IntRect;
using vector::FlatSubpath;
using vector::StrokeParams;
using vector_test::path_of;
using vector_test::polygon;

FlatSubpath line(std::vector<Point> pts, bool closed = false) {
  FlatSubpath f;
  f.anchors.assign(pts.size(), true);
  f.points = std::move(pts);
  f.closed = closed;
  return f;
}

StrokeParams params(double width, LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter) {
  StrokeParams p;
  p.width = width;
  p.cap = cap;
  p.join = join;
  return p;
}

std::vector<float> coverage(const std::vector<FlatSubpath> &subs, const StrokeParams &p,
                            const IntRect &r) {
  vector::EdgeList list;
  vector::add_polylines_to_edges(list, vector::stroke_path(subs, p, 0.01), doc::FillRule::NonZero,
                                 doc::SubpathOp::Combine);
  vector::sort_edges(list);
  return vector::fill_edges_to_mask(list, r);
}

float at(const std::vector<float> &cov, const IntRect &r, int x, int y) {
  return cov[static_cast<std::size_t>((y - r.y0) * r.width() + (x - r.x0))];
}

double area(const std::vector<float> &cov) { return std::accumulate(cov.begin(), cov.end(), 0.0); }

TEST(Stroke, InvalidParametersGiveNothing) {
  const std::vector<FlatSubpath> subs{line({{0, 0}, {10, 0}})};
  for (const double w : {0.0, -1.0, std::nan(""), double(INFINITY)})
    EXPECT_TRUE(vector::stroke_path(subs, params(w), 0.01).empty()) << w;
  StrokeParams p = params(2);
  p.miter_limit = 0.99;
  EXPECT_TRUE(vector::stroke_path(subs, p, 0.01).empty());
  p.miter_limit = std::nan("");
  EXPECT_TRUE(vector::stroke_path(subs, p, 0.01).empty());
}

TEST(Stroke, UnusableDashPatternsDropTheSubpath) {
  const std::vector<FlatSubpath> subs{line({{0, 0}, {10, 0}})};
  struct Case {
    std::vector<double> dashes;
    double offset;
  };
  const Case cases[] = {{std::vector<double>(33, 1.0), 0},
                        {{2, 2}, std::nan("")},
                        {{2, -1}, 0},
                        {{0, 0}, 0},
                        {{INFINITY, 1}, 0},
                        {{1e-10, 1e-10}, 0}};
  for (const Case &c : cases) {
    StrokeParams p = params(2);
    p.dashes = c.dashes;
    p.dash_offset = c.offset;
    EXPECT_TRUE(vector::stroke_path(subs, p, 0.01).empty()) << c.dashes.size();
  }
}

TEST(Stroke, SolidLineCaps) {
  const std::vector<FlatSubpath> subs{line({{2, 5}, {18, 5}})};
  const IntRect r{0, 0, 20, 10};
  const auto butt = coverage(subs, params(2), r);
  EXPECT_NEAR(area(butt), 32, 1e-4);
  EXPECT_FLOAT_EQ(at(butt, r, 2, 4), 1);
  EXPECT_FLOAT_EQ(at(butt, r, 1, 4), 0);
  EXPECT_NEAR(area(coverage(subs, params(2, LineCap::Square), r)), 36, 1e-4);
  EXPECT_NEAR(area(coverage(subs, params(2, LineCap::Round), r)), 32 + std::numbers::pi, 1e-3);
}

TEST(Stroke, SinglePointCaps) {
  const std::vector<FlatSubpath> dot{line({{5, 5}})};
  EXPECT_TRUE(vector::stroke_path(dot, params(4), 0.01).empty());
  const auto square = vector::stroke_path(dot, params(4, LineCap::Square), 0.01);
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0].size(), 4u);
  const auto round = vector::stroke_path(dot, params(4, LineCap::Round), 0.01);
  ASSERT_EQ(round.size(), 1u);
  EXPECT_NEAR(area(coverage(dot, params(4, LineCap::Round), {0, 0, 10, 10})), 4 * std::numbers::pi,
              1e-3);
}

TEST(Stroke, MiterLimitAtRightAngle) {
  // Outer corner pixel of a 90-degree turn: full under a miter, half under a bevel.
  const std::vector<FlatSubpath> corner{line({{0, 0}, {10, 0}, {10, 10}})};
  const IntRect r{-2, -2, 13, 12};
  struct Case {
    LineJoin join;
    double limit;
    float corner_pixel;
  };
  for (const Case c : {Case{LineJoin::Miter, 1.5, 1.0f}, Case{LineJoin::Miter, 1.4, 0.5f},
                       Case{LineJoin::Bevel, 10, 0.5f}}) {
    StrokeParams p = params(2, LineCap::Butt, c.join);
    p.miter_limit = c.limit;
    EXPECT_NEAR(at(coverage(corner, p, r), r, 10, -1), c.corner_pixel, 1e-5) << c.limit;
  }
  StrokeParams round = params(2, LineCap::Butt, LineJoin::Round);
  EXPECT_NEAR(at(coverage(corner, round, r), r, 10, -1), std::numbers::pi / 4, 2e-3);
}

TEST(Stroke, CurveSampleVerticesMiterWithoutLimit) {
  FlatSubpath sample = line({{0, 0}, {10, 0}, {10, 10}});
  sample.anchors[1] = false;
  const IntRect r{-2, -2, 13, 12};
  StrokeParams p = params(2, LineCap::Butt, LineJoin::Bevel);
  p.miter_limit = 1;
  EXPECT_NEAR(at(coverage({sample}, p, r), r, 10, -1), 1.0f, 1e-5);
}

TEST(Stroke, ReversalGetsHalfCircleAhead) {
  const std::vector<FlatSubpath> back{line({{0, 0}, {10, 0}, {0, 0}})};
  const IntRect r{-1, -3, 14, 3};
  const auto cov = coverage(back, params(2, LineCap::Butt, LineJoin::Round), r);
  double beyond = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = 10; x < r.x1; ++x)
      beyond += at(cov, r, x, y);
  EXPECT_NEAR(beyond, std::numbers::pi / 2, 2e-3);
}

TEST(Stroke, ClosedCircleAreaAndGentleCurvesStayOneRun) {
  const double k = 0.5522847498307935 * 50;
  doc::Subpath circle{true,
                      {{{50, 0}, {50 - k, 0}, {50 + k, 0}, true},
                       {{100, 50}, {100, 50 - k}, {100, 50 + k}, true},
                       {{50, 100}, {50 + k, 100}, {50 - k, 100}, true},
                       {{0, 50}, {0, 50 + k}, {0, 50 - k}, true}},
                      doc::SubpathOp::Combine};
  const auto flat = vector::flatten_path_points(path_of({circle}), 0.04);
  const auto polys = vector::stroke_path(flat, params(4), 0.01);
  // Four runs broken at the knots, each with its join; no break at curve samples.
  EXPECT_EQ(polys.size(), 8u);
  EXPECT_NEAR(area(coverage(flat, params(4), {-5, -5, 105, 105})), 2 * std::numbers::pi * 50 * 4,
              2.0);
}

TEST(Stroke, OddDashListRepeatsAndNegativeOffsetStartsInGap) {
  const std::vector<FlatSubpath> subs{line({{0, 5}, {20, 5}})};
  const IntRect r{0, 4, 20, 5};
  StrokeParams p = params(2);
  p.dashes = {4};
  p.dash_offset = -1; // 7 px into [4, 4]: 1 px of gap left
  const auto cov = coverage(subs, p, r);
  const float want[20] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1};
  for (int x = 0; x < 20; ++x)
    EXPECT_NEAR(cov[static_cast<std::size_t>(x)], want[x], 1e-5) << x;
}

TEST(Stroke, DashThroughClosedStartIsOnePiece) {
  StrokeParams p = params(1);
  p.dashes = {6, 4};
  p.dash_offset = 3;
  const auto pieces =
      vector::detail::stroke_pieces({line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)}, p);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].points.front(), (Point{0, 3}));
  EXPECT_EQ(pieces[0].points.back(), (Point{3, 0}));
  EXPECT_FALSE(pieces[0].closed);
  p.dashes = {50, 1};
  p.dash_offset = 0;
  const auto whole =
      vector::detail::stroke_pieces({line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)}, p);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(whole[0].closed); // a dash longer than the loop closes on itself
}

TEST(Stroke, ZeroLengthDashesAreDots) {
  StrokeParams p = params(2, LineCap::Round);
  p.dashes = {0, 5};
  const auto pieces = vector::detail::stroke_pieces({line({{0, 0}, {20, 0}})}, p);
  ASSERT_EQ(pieces.size(), 4u); // dots at 0, 5, 10 and 15; the one at 20 ends the subpath
  for (const auto &piece : pieces)
    EXPECT_EQ(piece.points.size(), 1u);
  EXPECT_EQ(pieces[2].points[0], (Point{10, 0}));
}

TEST(Stroke, DashBudgetDrawsTheRestSolid) {
  StrokeParams p = params(2);
  p.dashes = {0.001, 0.001};
  const std::vector<FlatSubpath> subs{line({{0, 1}, {1000, 1}})};
  const auto polys = vector::stroke_path(subs, p, 0.01);
  EXPECT_LE(polys.size(), 60000u);
  const IntRect r{0, 0, 1000, 2};
  const auto cov = coverage(subs, p, r);
  EXPECT_FLOAT_EQ(at(cov, r, 500, 0), 1.0f);
  EXPECT_NEAR(at(cov, r, 50, 0), 0.5f, 1e-3);
}

TEST(Stroke, RoundJoinsAreCoarsenedToTheBudget) {
  // 300,000 sharp zigzag corners with round joins on a tight tolerance.
  FlatSubpath zig;
  for (int i = 0; i < 300000; ++i) {
    zig.points.push_back({i * 1.0, (i % 2) * 40.0});
    zig.anchors.push_back(true);
  }
  std::size_t points = 0;
  for (const auto &poly :
       vector::stroke_path({zig}, params(30, LineCap::Round, LineJoin::Round), 0.001))
    points += poly.size();
  EXPECT_LT(points, 3u << 20);
}

TEST(Stroke, NonFiniteSubpathsAreSkipped) {
  const std::vector<FlatSubpath> subs{line({{0, 0}, {std::nan(""), 1}, {5, 5}}),
                                      line({{0, 0}, {4, 0}})};
  const auto polys = vector::stroke_path(subs, params(2), 0.01);
  ASSERT_EQ(polys.size(), 1u);
  for (const Point q : polys[0])
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST(Stroke, ZeroLengthSegmentsAreIgnored) {
  const IntRect r{0, 0, 20, 10};
  const auto with_repeats =
      coverage({line({{2, 5}, {2, 5}, {10, 5}, {10, 5}, {18, 5}})}, params(2, LineCap::Square), r);
  EXPECT_EQ(with_repeats, coverage({line({{2, 5}, {18, 5}})}, params(2, LineCap::Square), r));
  // All points in one place: a dot under round caps.
  EXPECT_NEAR(area(coverage({line({{5, 5}, {5, 5}, {5, 5}})}, params(2, LineCap::Round), r)),
              std::numbers::pi, 1e-3);
}

TEST(PushOutlinePolygon, OrientsAndDropsDegenerate) {
  std::vector<vector::Polygon> out;
  vector::push_outline_polygon(out, {{0, 0}, {1, 1}, {2, 2}});
  vector::push_outline_polygon(out, {{0, 0}, {0, 1}, {1, 0}}); // negative area: reversed
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (vector::Polygon{{1, 0}, {0, 1}, {0, 0}}));
}

TEST(StrokeToEdges, OneNonZeroGroupOfTheFlattenedPath) {
  const auto list =
      vector::stroke_to_edges(path_of({polygon({{2, 5}, {18, 5}}, false)}), params(2), 0.01);
  ASSERT_EQ(list.groups.size(), 1u);
  EXPECT_EQ(list.groups[0].fill_rule, doc::FillRule::NonZero);
  EXPECT_FALSE(list.inverted);
  EXPECT_NEAR(area(vector::fill_edges_to_mask(list, {0, 0, 20, 10})), 32, 1e-4);
}

} // namespace
