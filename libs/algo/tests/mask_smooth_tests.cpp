/*
 * Covers finding the box around non-zero mask values and smoothing a mask by averaging a square
 * window, then thresholding back to 0 or 1. When the radius is too small or the length does not
 * fit the dimensions, the threshold alone is applied.
 */
#include "algo/mask_smooth.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using ::testing::Each;

TEST(MaskSmooth, BoundsOfNonZeroValues) {
  std::vector<float> m(6 * 4, 0.0f);
  EXPECT_FALSE(algo::mask_nonzero_bounds(m, 6, 4));
  m[1 * 6 + 2] = 0.5f;
  // NaN counts as non-zero here, and it alone stretches the box to column 4 and row 2. The upper
  // bounds are exclusive, hence 5 and 3.
  m[2 * 6 + 4] = std::nanf("");
  const auto b = algo::mask_nonzero_bounds(m, 6, 4);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->x0, 2u);
  EXPECT_EQ(b->x1, 5u);
  EXPECT_EQ(b->y0, 1u);
  EXPECT_EQ(b->y1, 3u);
}

TEST(MaskSmooth, SpecksGoBlocksStayOnesStayOnes) {
  const std::size_t n = 20;
  std::vector<float> m(n * n, 0.0f);
  m[3 * n + 3] = 1.0f; // an isolated pixel: average 1/9
  for (std::size_t y = 10; y < 13; ++y)
    for (std::size_t x = 10; x < 13; ++x)
      m[y * n + x] = 1.0f; // a 3 x 3 block: its centre averages 1
  const std::vector<float> out = algo::smooth_selection_mask(m, n, n, 1);
  EXPECT_EQ(out[3 * n + 3], 0.0f);
  EXPECT_EQ(out[11 * n + 11], 1.0f);
  EXPECT_EQ(out[10 * n + 10], 0.0f); // the corner averages 4/9
  // Pixels outside the plane must not count as zeros: in a 9 x 9 window the corner would then
  // average 25/81 and drop to 0.
  EXPECT_THAT(algo::smooth_selection_mask(std::vector<float>(n * n, 1.0f), n, n, 4), Each(1.0f));
  EXPECT_THAT(algo::smooth_selection_mask(std::vector<float>(n * n, 0.0f), n, n, 4), Each(0.0f));
}

TEST(MaskSmooth, ThresholdOnlyAndBadLengths) {
  const std::vector<float> m{0.2f, 0.5f, 0.7f, std::nanf("")};
  // Exactly 0.5 passes the threshold, while NaN becomes 0.
  EXPECT_THAT(algo::smooth_selection_mask(m, 2, 2, 0.4f), ::testing::ElementsAre(0, 1, 1, 0));
  EXPECT_THAT(algo::smooth_selection_mask(m, 3, 2, 5), ::testing::ElementsAre(0, 1, 1, 0));
  EXPECT_TRUE(algo::smooth_selection_mask({}, 0, 0, 5).empty());
  // A huge radius is limited and still defined: the whole plane is averaged.
  std::vector<float> half(10 * 10, 0.0f);
  for (std::size_t i = 0; i < 60; ++i)
    half[i] = 1.0f;
  EXPECT_EQ(algo::smooth_selection_mask(half, 10, 10, INFINITY).size(), 100u);
}

} // namespace
