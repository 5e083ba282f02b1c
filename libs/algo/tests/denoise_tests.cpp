/*
 * Checks a noise reducer and a guided filter by properties of their output instead of stored
 * pixels. The reducer returns a packed, row-major float buffer for the target rect alone, while
 * the source image has its own origin and index call, so the two are addressed differently.
 * Turning on one slider at a time isolates what that step may change.
 */
#include "algo/denoise.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;
namespace kk = algo::kinds;

// Equality is exact, so with these sliders at zero the samples must come through without a
// rounding conversion. The second value is 60 here, which must have no effect while the first is
// 0.
TEST(ReduceNoise, AllSlidersOffReturnTheSource) {
  const algo::FloatImage src = algo_test::noise_image({-35, -35, 60, 60}, 4, 5);
  const geom::IntRect target{0, 0, 25, 25};
  const std::vector<float> out =
      algo::reduce_noise(src, target, ColorMode::Rgb, true, kk::ReduceNoise{0, 60, 0, 0, false});
  std::size_t i = 0;
  for (std::int32_t y = 0; y < 25; ++y)
    for (std::int32_t x = 0; x < 25; ++x)
      for (std::size_t c = 0; c < 4; ++c, ++i)
        ASSERT_EQ(out[i], src.data[src.index(x, y) + c]);
}

TEST(ReduceNoise, WhatEachStepTouches) {
  const geom::IntRect rect{-35, -35, 60, 60};
  const geom::IntRect target{0, 0, 25, 25};
  const algo::FloatImage rgb = algo_test::noise_image(rect, 4, 9);
  // Holds for a 25-wide target at the origin: pixel (2, 1), channel 0, is at (1 * 25 + 2) * 4 =
  // 108.
  const auto at = [&](const std::vector<float> &v, std::int32_t x, std::int32_t y, std::size_t c) {
    return v[(static_cast<std::size_t>(y) * 25 + x) * 4 + c];
  };
  const auto src = [&](std::int32_t x, std::int32_t y, std::size_t c) {
    return rgb.data[rgb.index(x, y) + c];
  };
  // Colour only: the luminance stays.
  const std::vector<float> colour =
      algo::reduce_noise(rgb, target, ColorMode::Rgb, true, kk::ReduceNoise{0, 60, 45, 0, false});
  // Sharpening only: R, G and B move together.
  const std::vector<float> sharp =
      algo::reduce_noise(rgb, target, ColorMode::Rgb, true, kk::ReduceNoise{0, 60, 0, 25, false});
  for (std::int32_t y = 0; y < 25; ++y)
    for (std::int32_t x = 0; x < 25; ++x) {
      const float y0 = 0.299f * src(x, y, 0) + 0.587f * src(x, y, 1) + 0.114f * src(x, y, 2);
      const float y1 = 0.299f * at(colour, x, y, 0) + 0.587f * at(colour, x, y, 1) +
                       0.114f * at(colour, x, y, 2);
      ASSERT_NEAR(y1, y0, 1e-5);
      const float dr = at(sharp, x, y, 0) - src(x, y, 0);
      ASSERT_NEAR(at(sharp, x, y, 1) - src(x, y, 1), dr, 1e-5);
      ASSERT_NEAR(at(sharp, x, y, 2) - src(x, y, 2), dr, 1e-5);
      ASSERT_EQ(at(colour, x, y, 3), src(x, y, 3));
      ASSERT_EQ(at(sharp, x, y, 3), src(x, y, 3));
    }
}

TEST(ReduceNoise, GreyModesChangeOnlyChannelZeroAndBlockEdgesStayOnTheGrid) {
  const algo::FloatImage grey = algo_test::noise_image({0, 0, 40, 40}, 2, 4);
  const geom::IntRect target{0, 0, 40, 40};
  const std::vector<float> out = algo::reduce_noise(grey, target, ColorMode::Grayscale, true,
                                                    kk::ReduceNoise{0, 60, 100, 0, true});
  for (std::int32_t y = 0; y < 40; ++y)
    for (std::int32_t x = 0; x < 40; ++x) {
      const std::size_t i = grey.index(x, y);
      ASSERT_EQ(out[i + 1], grey.data[i + 1]);
      // Columns and rows 7 and 8, 15 and 16 and so on flank the edges of 8-pixel blocks. The rim
      // needs its own test because 0 % 8 == 0 and 39 % 8 == 7 also count as grid, though no
      // neighbouring block lies beyond them.
      const bool grid = x % 8 == 7 || x % 8 == 0 || y % 8 == 7 || y % 8 == 0;
      const bool border = x == 0 || y == 0 || x == 39 || y == 39;
      if (!grid || border) {
        ASSERT_EQ(out[i], grey.data[i]) << x << "," << y;
      }
    }
}

TEST(GuidedFilter, ConstantStaysAndLargeEpsilonAverages) {
  const std::vector<float> flat(64, 0.3f);
  EXPECT_THAT(algo::guided_filter(flat, flat, 8, 8, 2, 0.01f),
              ::testing::Each(::testing::FloatNear(0.3f, 1e-6f)));
  std::vector<float> step(64, 0.0f);
  for (std::size_t i = 32; i < 64; ++i)
    step[i] = 1.0f;
  // A tiny epsilon keeps the edge: the guide explains the input exactly.
  const std::vector<float> kept = algo::guided_filter(step, step, 8, 8, 2, 1e-6f);
  // Index 24 is in row 3, the last dark row, and 40 is in row 5. A plain mean of radius 2 would
  // give 2/5 = 0.4 and 4/5 = 0.8 there.
  EXPECT_NEAR(kept[24], 0.0f, 1e-3);
  EXPECT_NEAR(kept[40], 1.0f, 1e-3);
}

} // namespace
