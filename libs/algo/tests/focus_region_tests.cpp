// The Blur and Sharpen brushes' region filters: edge pixels repeat past the block, alpha weights
// colour, sharpening passes alpha through and keeps within the 3 x 3 range only when asked.

#include "algo/focus_region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An impulse of 1 at (2, 2) on 0, one channel, 5 x 5.
std::vector<float> focus_impulse() {
  std::vector<float> samples(25, 0.0f);
  samples[12] = 1;
  return samples;
}

TEST(FocusRegion, BlurRepeatsTheEdgeAndMatchesTheKernel) {
  const std::vector<float> flat(4 * 3, 0.6f);
  const algo::FocusBlock block{flat, {10, 20, 14, 23}, 1};
  for (const float v : algo::gaussian_blur_region(block, {10, 20, 14, 23}, 4))
    EXPECT_NEAR(v, 0.6f, 1e-6f) << "nothing darkens at the block's edge";

  const std::vector<float> impulse = focus_impulse();
  const algo::FocusBlock spike{impulse, {0, 0, 5, 5}, 1};
  const std::vector<float> out = algo::gaussian_blur_region(spike, {1, 2, 4, 3}, 1);
  ASSERT_EQ(out.size(), 3u);
  const double w0 = 1, w1 = std::exp(-0.5), w2 = std::exp(-2.0), w3 = std::exp(-4.5);
  const double sum = w0 + 2 * (w1 + w2 + w3);
  EXPECT_NEAR(out[1], (w0 / sum) * (w0 / sum), 1e-6);
  EXPECT_NEAR(out[0], (w1 / sum) * (w0 / sum), 1e-6);
  EXPECT_TRUE(algo::gaussian_blur_region(spike, {2, 2, 2, 4}, 1).empty());
}

TEST(FocusRegion, AlphaWeightsColourAndSharpenPassesAlpha) {
  // Grey + alpha: opaque white on the left, transparent black on the right.
  std::vector<float> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      pixels.insert(pixels.end(), {x < 3 ? 1.0f : 0.0f, x < 3 ? 1.0f : 0.0f});
  const algo::FocusBlock block{pixels, {0, 0, 6, 3}, 2, true, 1};
  const std::vector<float> blurred = algo::gaussian_blur_region(block, {2, 1, 4, 2}, 1);
  EXPECT_NEAR(blurred[0], 1.0f, 1e-6f) << "transparent pixels lend no colour";
  EXPECT_LT(blurred[1], 1.0f);
  EXPECT_NEAR(blurred[2], 1.0f, 1e-6f);
  EXPECT_GT(blurred[3], 0.0f);
  const std::vector<float> sharp = algo::sharpen_region(block, {2, 1, 4, 2}, 1, false);
  EXPECT_EQ(sharp[1], 1.0f);
  EXPECT_EQ(sharp[3], 0.0f);
}

TEST(FocusRegion, SharpenClampsOnlyWhenAsked) {
  const std::vector<float> impulse = focus_impulse();
  const algo::FocusBlock spike{impulse, {0, 0, 5, 5}, 1};
  const std::vector<float> free_sharp = algo::sharpen_region(spike, {1, 1, 4, 4}, 1, false);
  const std::vector<float> kept = algo::sharpen_region(spike, {1, 1, 4, 4}, 1, true);
  EXPECT_GT(free_sharp[4], 1.0f);
  EXPECT_LT(free_sharp[0], 0.0f);
  for (const float v : kept) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_EQ(kept[4], 1.0f);
}

} // namespace
