// Building response curves from point lists: the identity fallback, clamping, ordering, merging,
// the 16-point cap, outputs that never fall and the monotone tangents.

#include "paint/response_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

// Point lists go through transfer_curve_from_points, and the count, xs, ys and tangents of the
// returned curve are compared with values worked out by hand. The curve's arrays have a fixed size
// and only their leading entries are in use, so the helper cuts them to a vector before comparing.
// Most positions and heights are compared exactly, while computed tangents allow for rounding.
std::vector<float> first(const std::array<float, paint::kMaxCurvePoints> &values,
                         std::uint32_t count) {
  // The count must not exceed kMaxCurvePoints, or the end iterator runs past the array.
  return {values.begin(), values.begin() + count};
}

TEST(ResponseCurve, TooFewUsablePointsGiveTheIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Two usable points are the minimum. A point with a NaN or infinite coordinate is dropped, and
  // two points with nearly equal x merge into one, so each list here ends with at most one.
  const Points cases[] = {{},
                          {{0.5f, 0.5f}},
                          {{nan, 0.0f}, {1.0f, 1.0f}},
                          {{0.0f, inf}, {0.3f, 0.3f}},
                          {{0.2f, 0.1f}, {0.2000001f, 0.9f}}};
  for (const Points &points : cases) {
    const paint::ResponseCurve curve = paint::transfer_curve_from_points(points);
    EXPECT_EQ(curve, paint::ResponseCurve{}) << points.size();
    EXPECT_EQ(first(curve.tangents, 2), (std::vector<float>{1.0f, 1.0f}));
  }
}

TEST(ResponseCurve, PointsAreClampedOrderedMergedAndNeverFall) {
  struct Case {
    Points points;
    std::vector<float> xs, ys;
  };
  // The merged pair keeps the first x, 0.5, and the later y, 0.9. In the last case 0.2 would fall
  // below the 0.5 before it, so it is raised to 0.5.
  const Case cases[] = {
      {{{-1.0f, -1.0f}, {2.0f, 2.0f}}, {0.0f, 1.0f}, {0.0f, 1.0f}},
      {{{1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.2f}}, {0.0f, 0.5f, 1.0f}, {0.0f, 0.2f, 1.0f}},
      {{{0.5f, 0.1f}, {0.5000001f, 0.9f}, {1.0f, 1.0f}, {0.0f, 0.0f}},
       {0.0f, 0.5f, 1.0f},
       {0.0f, 0.9f, 1.0f}},
      {{{0.0f, 0.5f}, {0.5f, 0.2f}, {1.0f, 0.8f}}, {0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.8f}},
  };
  for (const Case &c : cases) {
    const paint::ResponseCurve curve = paint::transfer_curve_from_points(c.points);
    ASSERT_EQ(curve.count, c.xs.size());
    EXPECT_EQ(first(curve.xs, curve.count), c.xs);
    EXPECT_EQ(first(curve.ys, curve.count), c.ys);
  }
  Points many;
  // Fed from right to left, so the cap must come after sorting: the 16 smallest x remain, ending
  // at 15/19. Capping first would have kept x = 1.
  for (int i = 19; i >= 0; --i)
    many.emplace_back(static_cast<float>(i) / 19.0f, 0.5f);
  const paint::ResponseCurve capped = paint::transfer_curve_from_points(many);
  EXPECT_EQ(capped.count, 16u);
  EXPECT_FLOAT_EQ(capped.xs[15], 15.0f / 19.0f);
}

TEST(ResponseCurve, TangentsKeepEachSegmentMonotone) {
  // The segment slopes are 0.4 and 1.6. Each end takes the slope of its only segment, and the
  // middle point takes their mean, 1.0.
  const paint::ResponseCurve mean =
      paint::transfer_curve_from_points(Points{{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}});
  EXPECT_FLOAT_EQ(mean.tangents[0], 0.4f);
  EXPECT_FLOAT_EQ(mean.tangents[1], 1.0f);
  EXPECT_FLOAT_EQ(mean.tangents[2], 1.6f);

  // The falling 0.2 is first raised to 0.5, which leaves a level segment with zero slope.
  const paint::ResponseCurve flat =
      paint::transfer_curve_from_points(Points{{0.0f, 0.5f}, {1.0f, 0.2f}});
  EXPECT_EQ(first(flat.tangents, 2), (std::vector<float>{0.0f, 0.0f}));

  // A steep middle segment after a shallow one: the first segment's tangents are scaled down.
  const paint::ResponseCurve steep = paint::transfer_curve_from_points(
      Points{{0.0f, 0.0f}, {0.5f, 0.1f}, {0.6f, 1.0f}, {1.0f, 1.0f}});
  // The slopes are 0.2, 9 and 0, so the mean at the second point is 4.6. Relative to 0.2 the first
  // segment's tangents are 1 and 23; 1 + 529 = 530 exceeds 9, so both shrink by 3 / sqrt(530).
  const float t = 3.0f / std::sqrt(530.0f);
  EXPECT_NEAR(steep.tangents[0], t * 0.2f, 1e-4f);
  EXPECT_NEAR(steep.tangents[1], 23.0f * t * 0.2f, 1e-3f);
  // The last segment is level, so both of its tangents must be zero, even though a slope of 9
  // leads into it.
  EXPECT_EQ(steep.tangents[2], 0.0f);
  EXPECT_EQ(steep.tangents[3], 0.0f);
}

} // namespace
