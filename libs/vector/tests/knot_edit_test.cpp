#include "vector/knot_edit.hpp"

#include "path_builders.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using doc::Knot;
using doc::Path;
using doc::Point;
using testing_support::HasErrorText;
using testing_support::HasValue;
using vector::KnotRef;
using vector_test::corner;
using vector_test::path_of;
using vector_test::polygon;

Path arch() {
  doc::Subpath s;
  s.knots = {{{0, 0}, {0, 0}, {0, 10}, false}, {{10, 0}, {10, 10}, {10, 0}, false}};
  return path_of({s});
}

const Knot &knot(const Path &p, std::size_t s, std::size_t k) { return p.subpaths[s].knots[k]; }

TEST(AddAnchor, SplitsCurveKeepingItsShape) {
  Path p = arch();
  ASSERT_THAT(vector::add_anchor(p, {0, 0}, 0.5), HasValue(KnotRef{0, 1}));
  EXPECT_EQ(knot(p, 0, 0).out_ctrl, (Point{0, 5}));
  EXPECT_EQ(knot(p, 0, 2).in_ctrl, (Point{10, 5}));
  EXPECT_EQ(knot(p, 0, 1), (Knot{{5, 7.5}, {2.5, 7.5}, {7.5, 7.5}, true}));
}

TEST(AddAnchor, StraightSegmentGetsCornerAndClosingSegmentSplits) {
  Path p = path_of({polygon({{0, 0}, {10, 0}, {10, 10}})});
  ASSERT_THAT(vector::add_anchor(p, {0, 2}, 0.25), HasValue(KnotRef{0, 3}));
  const Point on = vector::cubic_point({10, 10}, {10, 10}, {0, 0}, {0, 0}, 0.25);
  EXPECT_EQ(knot(p, 0, 3), corner(on.x, on.y));
  EXPECT_NEAR(on.x, 8.4375, 1e-12); // retracted handles ease the parameter along the edge
  EXPECT_EQ(p.subpaths[0].knots.size(), 4u);
}

TEST(AddAnchor, Refusals) {
  const std::string bad_t = "`t` must be strictly between 0 and 1";
  Path p = arch();
  for (const double t : {0.0, 1.0, std::nan("")})
    EXPECT_THAT(vector::add_anchor(p, {9, 9}, t), HasErrorText(bad_t)) << t;
  EXPECT_THAT(vector::add_anchor(p, {1, 0}, 0.5), HasErrorText("no subpath 1"));
  EXPECT_THAT(vector::add_anchor(p, {0, 1}, 0.5),
              HasErrorText("no segment leaves knot 1 of subpath 0"));
  Path one = path_of({polygon({{1, 1}})});
  EXPECT_THAT(vector::add_anchor(one, {0, 0}, 0.5),
              HasErrorText("no segment leaves knot 0 of subpath 0"));
  EXPECT_EQ(p, arch());
}

TEST(KnotsInRect, NormalisesBoundsAndKeepsPathOrder) {
  const Path p = path_of({polygon({{0, 0}, {5, 5}, {10, 10}}), polygon({{5, 5}})});
  EXPECT_EQ(vector::knots_in_rect(p, {6, 6, 4, 4}), (std::vector<KnotRef>{{0, 1}, {1, 0}}));
  EXPECT_EQ(vector::knots_in_rect(p, {0, 0, 10, 10}).size(), 4u);
}

TEST(MoveHandle, SmoothKnotsStayCollinear) {
  Path p = path_of({doc::Subpath{false, {{{0, 0}, {-2, 0}, {4, 0}, true}}, {}}});
  ASSERT_THAT(vector::move_handle(p, {0, 0}, vector::KnotHandle::Out, {0, 3}, false), HasValue());
  EXPECT_NEAR(knot(p, 0, 0).in_ctrl.x, 0, 1e-12);
  EXPECT_NEAR(knot(p, 0, 0).in_ctrl.y, -2, 1e-12);
  ASSERT_THAT(vector::move_handle(p, {0, 0}, vector::KnotHandle::In, {5, 5}, true), HasValue());
  EXPECT_FALSE(knot(p, 0, 0).smooth);
  EXPECT_EQ(knot(p, 0, 0).out_ctrl, (Point{0, 3}));
  // A retracted other handle has no direction to keep.
  Path r = path_of({doc::Subpath{false, {{{0, 0}, {0, 0}, {4, 0}, true}}, {}}});
  ASSERT_THAT(vector::move_handle(r, {0, 0}, vector::KnotHandle::Out, {0, 3}, false), HasValue());
  EXPECT_EQ(knot(r, 0, 0).in_ctrl, (Point{0, 0}));
  EXPECT_THAT(vector::move_handle(r, {0, 1}, vector::KnotHandle::Out, {}, false),
              HasErrorText("no knot 1 in subpath 0"));
}

TEST(BendSegment, MovesTheCurvePointByDelta) {
  for (const double t : {0.3, 0.5, 0.8}) {
    Path p = arch();
    const Point before = vector::cubic_point({0, 0}, {0, 10}, {10, 10}, {10, 0}, t);
    ASSERT_THAT(vector::bend_segment(p, {0, 0}, t, {1, 2}), HasValue());
    const Point after = vector::cubic_point(knot(p, 0, 0).anchor, knot(p, 0, 0).out_ctrl,
                                            knot(p, 0, 1).in_ctrl, knot(p, 0, 1).anchor, t);
    EXPECT_NEAR(after.x - before.x, 1, 1e-9);
    EXPECT_NEAR(after.y - before.y, 2, 1e-9);
  }
  Path clamped = arch(), at95 = arch(), nan = arch(), half = arch();
  ASSERT_THAT(vector::bend_segment(clamped, {0, 0}, 0.99, {1, 1}), HasValue());
  ASSERT_THAT(vector::bend_segment(at95, {0, 0}, 0.95, {1, 1}), HasValue());
  EXPECT_EQ(clamped, at95);
  ASSERT_THAT(vector::bend_segment(nan, {0, 0}, std::nan(""), {1, 1}), HasValue());
  ASSERT_THAT(vector::bend_segment(half, {0, 0}, 0.5, {1, 1}), HasValue());
  EXPECT_EQ(nan, half);
}

TEST(BendSegment, StraightSegmentMovesItsAnchors) {
  Path p = path_of({polygon({{0, 0}, {10, 0}, {10, 10}})});
  ASSERT_THAT(vector::bend_segment(p, {0, 2}, 0.5, {1, 1}), HasValue());
  EXPECT_EQ(knot(p, 0, 2), corner(11, 11));
  EXPECT_EQ(knot(p, 0, 0), corner(1, 1));
  EXPECT_EQ(knot(p, 0, 1), corner(10, 0));
}

TEST(MoveKnots, OnceEachAndAllOrNothing) {
  Path p = path_of({polygon({{0, 0}, {10, 0}})});
  const KnotRef twice[] = {{0, 1}, {0, 1}};
  ASSERT_THAT(vector::move_knots(p, twice, {1, 0}), HasValue());
  EXPECT_EQ(knot(p, 0, 1), corner(11, 0));
  const Path before = p;
  const KnotRef bad[] = {{0, 0}, {0, 5}};
  EXPECT_THAT(vector::move_knots(p, bad, {1, 0}), HasErrorText("no knot 5 in subpath 0"));
  EXPECT_EQ(p, before);
}

TEST(ConvertKnot, CornerOrMirroredHandles) {
  Path p = arch();
  ASSERT_THAT(vector::convert_knot(p, {0, 1}, Point{12, 3}), HasValue());
  EXPECT_EQ(knot(p, 0, 1), (Knot{{10, 0}, {8, -3}, {12, 3}, true}));
  ASSERT_THAT(vector::convert_knot(p, {0, 1}, std::nullopt), HasValue());
  EXPECT_EQ(knot(p, 0, 1), corner(10, 0));
}

TEST(DeleteAnchor, RemovesKnotOrSubpath) {
  Path p = path_of({polygon({{0, 0}, {1, 0}}), polygon({{5, 5}})});
  EXPECT_THAT(vector::delete_anchor(p, {1, 0}), HasValue(true));
  EXPECT_EQ(p.subpaths.size(), 1u);
  EXPECT_THAT(vector::delete_anchor(p, {0, 0}), HasValue(false));
  EXPECT_EQ(p.subpaths[0].knots, (std::vector<Knot>{corner(1, 0)}));
  EXPECT_THAT(vector::delete_anchor(p, {0, 0}),
              HasErrorText("can't delete the path's only anchor point; delete the path instead"));
  EXPECT_THAT(vector::delete_anchor(p, {0, 3}), HasErrorText("no knot 3 in subpath 0"));
}

TEST(SmoothHandles, TangentsAndOpenEnds) {
  const Point pts[] = {{0, 0}, {10, 0}, {20, 10}};
  const auto h = vector::smooth_handles(pts, {}, false);
  ASSERT_EQ(h.size(), 3u);
  // Middle: tangent along next - prev = (20, 10).
  const double len = std::hypot(20.0, 10.0);
  EXPECT_NEAR(h[1].out_ctrl.x, 10 + std::hypot(10.0, 10.0) / 3 * 20 / len, 1e-12);
  EXPECT_NEAR(h[1].in_ctrl.x, 10 - 10.0 / 3 * 20 / len, 1e-12);
  // Open ends point at their neighbours' handles, a third of the chord long; in stays put.
  EXPECT_EQ(h[0].in_ctrl, (Point{0, 0}));
  EXPECT_NEAR(std::hypot(h[0].out_ctrl.x, h[0].out_ctrl.y), 10.0 / 3, 1e-12);
  const auto corners = vector::smooth_handles(pts, {false, true}, false);
  EXPECT_EQ(corners[1].in_ctrl, (Point{10, 0}));
  EXPECT_NEAR(corners[0].out_ctrl.x, 10.0 / 3, 1e-12);
  EXPECT_EQ(corners[0].out_ctrl.y, 0);
  const Point two[] = {{0, 0}, {5, 5}};
  for (const auto &t : vector::smooth_handles(two, {}, true))
    EXPECT_EQ(t.in_ctrl, t.anchor);
}

TEST(EditSelectedKnots, CurvatureDragRecomputesSmoothKnots) {
  Path p = path_of({doc::Subpath{false,
                                 {{{0, 0}, {0, 0}, {0, 0}, false},
                                  {{10, 0}, {10, 0}, {10, 0}, true},
                                  {{20, 0}, {20, 0}, {20, 0}, false}},
                                 {}}});
  const KnotRef mid[] = {{0, 1}};
  ASSERT_THAT(vector::edit_selected_knots(p, mid, {0, 5}), HasValue());
  EXPECT_EQ(knot(p, 0, 1).anchor, (Point{10, 5}));
  EXPECT_NEAR(knot(p, 0, 1).out_ctrl.y, 5, 1e-12);
  EXPECT_GT(knot(p, 0, 1).out_ctrl.x, 10);
  EXPECT_EQ(knot(p, 0, 0), corner(0, 0));
  // Two knots: every smooth knot ends retracted.
  Path two = path_of({doc::Subpath{false, {{{0, 0}, {-1, 0}, {1, 0}, true}, corner(5, 0)}, {}}});
  const KnotRef first[] = {{0, 0}};
  ASSERT_THAT(vector::edit_selected_knots(two, first, {0, 0}), HasValue());
  EXPECT_EQ(knot(two, 0, 0), (Knot{{0, 0}, {0, 0}, {0, 0}, true}));
}

TEST(ToggleKnotSmooth, RetractsOrRecomputes) {
  Path p = path_of({polygon({{0, 0}, {10, 0}, {20, 10}}, false)});
  ASSERT_THAT(vector::toggle_knot_smooth(p, {0, 1}), HasValue());
  EXPECT_TRUE(knot(p, 0, 1).smooth);
  EXPECT_NE(knot(p, 0, 1).out_ctrl, knot(p, 0, 1).anchor);
  ASSERT_THAT(vector::toggle_knot_smooth(p, {0, 1}), HasValue());
  EXPECT_EQ(knot(p, 0, 1), corner(10, 0));
  EXPECT_THAT(vector::toggle_knot_smooth(p, {2, 0}), HasErrorText("no knot 0 in subpath 2"));
  EXPECT_EQ(vector::subpath_knot_refs(p, 0), (std::vector<KnotRef>{{0, 0}, {0, 1}, {0, 2}}));
  EXPECT_TRUE(vector::subpath_knot_refs(p, 1).empty());
}

} // namespace
