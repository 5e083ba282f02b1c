#include "vector/hit_test.hpp"

#include "path_builders.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using doc::Path;
using vector::AnchorHit;
using vector::HandleHit;
using vector::HandleRef;
using vector::KnotHandle;
using vector::PathHit;
using vector::SegmentHit;
using vector_test::path_of;
using vector_test::polygon;

TEST(HitTest, HandleBeatsNearerAnchor) {
  Path p = path_of(
      {doc::Subpath{false, {{{0, 0}, {-1, 0}, {4, 0}, true}, {{20, 0}, {}, {}, false}}, {}}});
  const HandleRef handles[] = {{0, 0, KnotHandle::Out}, {7, 7, KnotHandle::In}};
  // The anchor is 1 away, the listed out handle 3 away.
  EXPECT_EQ(vector::hit_test_path(p, {1, 0}, 6, handles),
            (PathHit{HandleHit{0, 0, KnotHandle::Out}}));
  EXPECT_EQ(vector::hit_test_path(p, {1, 0}, 6, {}), (PathHit{AnchorHit{0, 0}}));
}

TEST(HitTest, RadiusIsInclusiveAndTiesGoToEarlier) {
  const Path p = path_of({polygon({{0, 0}}), polygon({{10, 0}})});
  EXPECT_EQ(vector::hit_test_path(p, {5, 0}, 5, {}), (PathHit{AnchorHit{0, 0}}));
  EXPECT_FALSE(vector::hit_test_path(p, {5, 0}, 4.999, {}));
  EXPECT_FALSE(vector::hit_test_path(p, {std::nan(""), 0}, 100, {}));
}

TEST(HitTest, SegmentsAndTheClosingSegment) {
  const Path sq = path_of({vector_test::square(0, 0, 10, 10)});
  const auto top = vector::hit_test_path(sq, {5, 1}, 2, {});
  ASSERT_TRUE(top && std::holds_alternative<SegmentHit>(*top));
  EXPECT_EQ(std::get<SegmentHit>(*top).knot, 0u);
  EXPECT_NEAR(std::get<SegmentHit>(*top).t, 0.5, 1e-9);
  const auto closing = vector::hit_test_path(sq, {0.5, 3}, 2, {});
  ASSERT_TRUE(closing && std::holds_alternative<SegmentHit>(*closing));
  EXPECT_EQ(std::get<SegmentHit>(*closing).knot, 3u);
  // Retracted handles make the parameter ease in and out along the edge.
  const doc::Point on =
      vector::cubic_point({0, 10}, {0, 10}, {0, 0}, {0, 0}, std::get<SegmentHit>(*closing).t);
  EXPECT_NEAR(on.y, 3, 0.01);
  // Near an anchor and on a segment: the anchor.
  EXPECT_EQ(vector::hit_test_path(sq, {1, 0}, 2, {}), (PathHit{AnchorHit{0, 0}}));
  EXPECT_FALSE(vector::hit_test_path(sq, {5, 5}, 2, {}));
}

TEST(NearestOnSegment, RefinesBetweenCoarseSamples) {
  const auto n = vector::nearest_on_segment({0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 20});
  EXPECT_NEAR(n.t, 0.5, 1e-12);
  EXPECT_NEAR(n.distance, 12.5, 1e-12);
  const auto line = vector::nearest_on_segment({0, 0}, {0, 0}, {64, 0}, {64, 0}, {20.3, 1});
  EXPECT_NEAR(line.distance, 1, 0.01);
}

} // namespace
