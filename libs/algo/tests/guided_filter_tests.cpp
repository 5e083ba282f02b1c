/*
 * Checks clipped box means, the guided filter and the reduction and enlargement of single planes.
 * Planes are flat vectors stored row by row, so the sample at (x, y) has index y * width + x. A
 * guided filter is built once from its guide and then applied to a plane of the same size.
 * Expected values come from constants that must survive or from short sums written out by index.
 */
#include "algo/guided_filter.hpp"
#include "algo/plane_resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// The values jump about rather than rise: 0, 0.4, 0.8, 0.1, 0.5 and so on, repeating after 11
// samples. No plane here has a width that is a multiple of 11, so neighbouring rows differ and a
// mixed-up row or column shows.
std::vector<float> ramp_plane(std::size_t count) {
  std::vector<float> plane(count);
  for (std::size_t i = 0; i < count; ++i)
    plane[i] = float((i * 37) % 11) / 10.0f;
  return plane;
}

TEST(BoxMeanClipped, AveragesOnlyPixelsInsideTheImage) {
  const std::vector<float> constant(7 * 5, 0.25f);
  // Dividing by the full window area instead of the pixels inside would darken the borders. Radius
  // 10 reaches past both sides of the 7 x 5 image at once.
  for (std::uint64_t r : {1u, 2u, 3u, 10u})
    for (float v : algo::box_mean_clipped(algo::box_window_new(7, 5, r), constant))
      EXPECT_NEAR(v, 0.25f, 1e-6f) << r;
  // A window as large as the image gives every pixel the mean of the whole plane.
  const std::vector<float> plane = ramp_plane(7 * 5);
  const float mean = std::accumulate(plane.begin(), plane.end(), 0.0f) / float(plane.size());
  for (float v : algo::box_mean_clipped(algo::box_window_new(7, 5, 7), plane))
    EXPECT_NEAR(v, mean, 1e-5f);
  // Radius 0 leaves only the pixel itself, so the comparison can be exact.
  EXPECT_EQ(algo::box_mean_clipped(algo::box_window_new(7, 5, 0), plane), plane);
}

TEST(BoxMeanClipped, MatchesADirectSumAtTheCorners) {
  const std::vector<float> plane = ramp_plane(6 * 4);
  const std::vector<float> mean = algo::box_mean_clipped(algo::box_window_new(6, 4, 1), plane);
  // Top-left: a 2 x 2 window; a middle pixel of the bottom row: 3 x 2.
  EXPECT_NEAR(mean[0], (plane[0] + plane[1] + plane[6] + plane[7]) / 4, 1e-6f);
  // Pixel (2, 3) has no row below it, so the window keeps rows 2 and 3, starting at indices 12 and
  // 18, and the divisor is 6, not 9.
  const float bottom =
      plane[12 + 1] + plane[12 + 2] + plane[12 + 3] + plane[18 + 1] + plane[18 + 2] + plane[18 + 3];
  EXPECT_NEAR(mean[18 + 2], bottom / 6, 1e-6f);
}

TEST(GuidedFilter, KeepsAConstantPlaneAndBlursUnderAConstantGuide) {
  const std::vector<float> texture = ramp_plane(9 * 6);
  // A constant plane does not vary with the guide, so the fitted slope is zero and 0.7 passes
  // through however textured the guide is.
  const algo::GuidedFilter by_texture = algo::guided_filter_new(texture, 9, 6, 2, 1e-3f);
  for (float v : algo::guided_filter_apply(by_texture, std::vector<float>(9 * 6, 0.7f)))
    EXPECT_NEAR(v, 0.7f, 1e-5f);
  // A flat guide explains nothing: the result is the box mean of the box mean.
  const algo::GuidedFilter flat =
      algo::guided_filter_new(std::vector<float>(9 * 6, 0.5f), 9, 6, 1, 1e-4f);
  const std::vector<float> filtered = algo::guided_filter_apply(flat, texture);
  const std::vector<float> twice =
      algo::box_mean_clipped(flat.window, algo::box_mean_clipped(flat.window, texture));
  for (std::size_t i = 0; i < twice.size(); ++i)
    EXPECT_NEAR(filtered[i], twice[i], 1e-4f);
}

TEST(GuidedFilter, KeepsAnEdgeThatTheGuideShares) {
  std::vector<float> step(16 * 8);
  for (std::size_t i = 0; i < step.size(); ++i)
    step[i] = i % 16 < 8 ? 0.0f : 1.0f;
  // Around the step the guide's variance, about 0.245 at column 7, dwarfs 1e-4, so the slope stays
  // near 1 and the edge survives. A plain box mean of radius 3 would give 3 / 7 there.
  const algo::GuidedFilter filter = algo::guided_filter_new(step, 16, 8, 3, 1e-4f);
  const std::vector<float> out = algo::guided_filter_apply(filter, step);
  EXPECT_NEAR(out[7], 0.0f, 0.02f);
  EXPECT_NEAR(out[8], 1.0f, 0.02f);
}

TEST(PlaneResample, ReducesByBlocksThatTheBorderCuts) {
  const std::vector<float> plane = ramp_plane(5 * 3);
  // Sizes round up: 5 / 2 gives 3 columns and 3 / 2 gives 2 rows. The last column averages two
  // samples, and the corner block holds only sample 14.
  const algo::ReducedPlane reduced = algo::box_downsample_plane(plane, 5, 3, 2);
  ASSERT_EQ(reduced.width, 3u);
  ASSERT_EQ(reduced.height, 2u);
  EXPECT_NEAR(reduced.plane[0], (plane[0] + plane[1] + plane[5] + plane[6]) / 4, 1e-6f);
  EXPECT_NEAR(reduced.plane[2], (plane[4] + plane[9]) / 2, 1e-6f);
  EXPECT_EQ(reduced.plane[5], plane[14]);
  // Factors 0 and 1 both mean no reduction.
  for (std::uint64_t f : {0u, 1u})
    EXPECT_EQ(algo::box_downsample_plane(plane, 5, 3, f).plane, plane);
}

TEST(PlaneResample, EnlargesAReducedConstantBackToTheConstant) {
  const algo::ReducedPlane reduced =
      algo::box_downsample_plane(std::vector<float>(11 * 7, 0.3f), 11, 7, 4);
  for (float v :
       algo::bilinear_upsample_plane(reduced.plane, reduced.width, reduced.height, 11, 7, 4))
    EXPECT_NEAR(v, 0.3f, 1e-6f);
  // An empty source still yields the requested 3 x 2 size, filled with zeros.
  EXPECT_EQ(algo::bilinear_upsample_plane({}, 0, 0, 3, 2, 2), std::vector<float>(6, 0.0f));
  // A two-sample row enlarged by 2: the outer pixels clamp, the inner ones interpolate.
  const std::vector<float> up =
      algo::bilinear_upsample_plane(std::vector<float>{0, 1}, 2, 1, 4, 1, 2);
  // Pixel x reads the source at (x + 0.5) / 2 - 0.5: x = 1 gives 0.25 and x = 2 gives 0.75, while
  // -0.25 and 1.25 clamp to the ends.
  EXPECT_EQ(up, (std::vector<float>{0, 0.25f, 0.75f, 1}));
}

} // namespace
