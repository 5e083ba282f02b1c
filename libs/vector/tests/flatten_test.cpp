#include "vector/flatten.hpp"

#include "path_builders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using doc::Knot;
using doc::Path;
using doc::Point;
using vector_test::corner;
using vector_test::path_of;
using vector_test::polygon;

TEST(Flatten, SubpathsWithoutSegmentsStillAppear) {
  const Path path = path_of({doc::Subpath{}, polygon({{3, 4}})});
  const auto flat = vector::flatten_path_points(path, 0.01);
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_TRUE(flat[0].points.empty());
  EXPECT_EQ(flat[1].points, (std::vector<Point>{{3, 4}}));
  EXPECT_EQ(flat[1].anchors, (std::vector<bool>{true}));
  EXPECT_TRUE(vector::flatten_path_points(Path{}, 0.01).empty());
}

TEST(Flatten, ClosedStraightSubpathDropsRepeatedStart) {
  const auto flat = vector::flatten_path_points(path_of({polygon({{0, 0}, {10, 0}})}), 0.01);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].points, (std::vector<Point>{{0, 0}, {10, 0}}));
  EXPECT_EQ(flat[0].anchors, (std::vector<bool>{true, true}));
  EXPECT_TRUE(flat[0].closed);
}

TEST(Flatten, CoincidentKnotsKeepOneAnchorPoint) {
  const auto flat = vector::flatten_path_points(
      path_of({polygon({{0, 0}, {5, 0}, {5, 0}, {5, 5}}, false)}), 0.01);
  EXPECT_EQ(flat[0].points, (std::vector<Point>{{0, 0}, {5, 0}, {5, 5}}));
  EXPECT_EQ(flat[0].anchors, (std::vector<bool>{true, true, true}));
}

TEST(Flatten, StraightnessOfSegments) {
  struct Case {
    doc::Segment s;
    bool straight;
  };
  const Case cases[] = {
      {{{0, 0}, {3, 0}, {7, 0}, {10, 0}}, true},      // controls on the chord
      {{{0, 0}, {0, 1e-10}, {10, 0}, {10, 0}}, true}, // within 1e-9
      {{{0, 0}, {-1, 0}, {10, 0}, {10, 0}}, false},   // behind the start
      {{{0, 0}, {5, 1}, {5, 1}, {10, 0}}, false},     // bulge
      {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}, true},       // a point
      {{{1, 1}, {5, 5}, {-5, 5}, {1, 1}}, false},     // a loop on a degenerate chord
  };
  for (const Case &c : cases)
    EXPECT_EQ(vector::segment_is_straight(c.s), c.straight) << c.s.p1.x << "," << c.s.p1.y;
}

TEST(Flatten, CurveSamplesStayWithinTolerance) {
  // A quarter circle of radius 100: every chord midpoint must lie within the tolerance.
  const double k = 0.5522847498307935 * 100;
  doc::Subpath arc;
  arc.knots = {{{100, 0}, {100, 0}, {100, k}, false}, {{0, 100}, {k, 100}, {0, 100}, false}};
  for (const double tol : {1.0, 0.1, 0.01}) {
    const auto flat = vector::flatten_path_points(path_of({arc}), tol);
    const auto &pts = flat[0].points;
    ASSERT_GT(pts.size(), 2u);
    EXPECT_FALSE(flat[0].anchors[1]);
    EXPECT_TRUE(flat[0].anchors.back());
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Point m{(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2};
      // The Bezier arc deviates from the true circle by 0.027 % of the radius.
      EXPECT_LT(std::abs(std::hypot(m.x, m.y) - 100), tol + 0.03) << tol;
    }
  }
}

TEST(Flatten, LoopOnDegenerateChordIsSampled) {
  doc::Subpath loop;
  loop.knots = {{{0, 0}, {0, 0}, {10, -10}, false}, {{0, 0}, {-10, -10}, {0, 0}, false}};
  const auto flat = vector::flatten_path_points(path_of({loop}), 0.1);
  EXPECT_GT(flat[0].points.size(), 4u);
}

TEST(Flatten, NonFiniteCurveGetsOneChord) {
  const double inf = std::numeric_limits<double>::infinity();
  const doc::Segment s{{0, 0}, {inf, 0}, {5, 5}, {10, 0}};
  EXPECT_EQ(vector::curve_chord_count(s, 0.01), 1u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(vector::curve_chord_count({{0, 0}, {nan, 0}, {5, 5}, {10, 0}}, 0.01), 1u);
}

TEST(Flatten, HugePathIsThinnedToBudget) {
  // 40 wild curves that each want the chord cap of 65536: 2.6 million points in total.
  doc::Subpath sub;
  for (int i = 0; i < 41; ++i)
    sub.knots.push_back({{i * 1e6, 0}, {i * 1e6, -1e7}, {i * 1e6, 1e7}, false});
  const auto flat = vector::flatten_path_points(path_of({sub}), 0.0001);
  EXPECT_LE(flat[0].points.size(), vector::kMaxFlatPoints);
  EXPECT_GT(flat[0].points.size(), vector::kMaxFlatPoints / 2);
  std::size_t anchors = 0;
  for (const bool a : flat[0].anchors)
    anchors += a;
  EXPECT_EQ(anchors, 41u); // every curve keeps at least its end point
}

} // namespace
