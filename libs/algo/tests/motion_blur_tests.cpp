/*
 * Exercises the direct motion blur and the tap kernel for long distances. The kernel is a list of
 * weighted pixel offsets, checked by its sum and extent, while the blur is checked on an impulse,
 * on noise and on an opaque row. Angles are in degrees, and a distance reaches half its length to
 * either side.
 */
#include "algo/motion_blur.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Repeated offsets add up and a missing one gives 0, so two kernels compare without regard to tap
// order.
float tap_weight(const std::vector<algo::MotionTap> &taps, std::int32_t dx, std::int32_t dy) {
  float w = 0;
  for (const algo::MotionTap &t : taps)
    if (t.dx == dx && t.dy == dy)
      w += t.weight;
  return w;
}

TEST(MotionKernel, LimitsAndShape) {
  // Accepted distances start at 64; 63, 2001 and a NaN angle give no kernel.
  EXPECT_FALSE(algo::motion_kernel(0, 63));
  EXPECT_FALSE(algo::motion_kernel(0, 2001));
  EXPECT_FALSE(algo::motion_kernel(NAN, 100));
  const auto k = algo::motion_kernel(0, 64);
  ASSERT_TRUE(k);
  double sum = 0;
  for (const algo::MotionTap &t : *k) {
    sum += t.weight;
    EXPECT_EQ(t.dy, 0);
    EXPECT_LE(std::abs(t.dx), 33);
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  // 360 degrees later: the same kernel up to the rounding of sine and cosine.
  const auto turned = algo::motion_kernel(360, 64);
  for (const algo::MotionTap &t : *k)
    EXPECT_NEAR(tap_weight(*turned, t.dx, t.dy), t.weight, 1e-4) << t.dx;
}

TEST(MotionBlur, HorizontalImpulseSpreadsOverElevenPixels) {
  const algo::FloatImage spike = algo_test::impulse_image({-10, -2, 11, 3}, 0, 0);
  const std::vector<float> out = algo::motion_blur(spike, {-7, 0, 8, 1}, false, 0, 10);
  for (std::int32_t x = -7; x < 8; ++x) {
    const float v = out[static_cast<std::size_t>(x + 7)];
    // Distance 10 covers 11 pixels, from -5 to 5. The two end pixels have no check of their own;
    // the total of 1 leaves them 2/11 together.
    if (std::abs(x) <= 4) {
      EXPECT_NEAR(v, 1.0f / 11, 1e-5) << x;
    } else if (std::abs(x) >= 6) {
      EXPECT_NEAR(v, 0.0f, 1e-5) << x;
    }
  }
  double total = 0;
  for (const float v : out)
    total += v;
  EXPECT_NEAR(total, 1.0, 1e-5);
}

TEST(MotionBlur, ShortOrUndefinedDistancesKeepTheSource) {
  const algo::FloatImage img = algo_test::noise_image({0, 0, 8, 8}, 3, 1);
  // Distances under half a pixel and non-finite arguments return the samples bit for bit.
  EXPECT_EQ(algo::motion_blur(img, img.rect, false, 30, 0.4f), img.data);
  EXPECT_EQ(algo::motion_blur(img, img.rect, false, 30, INFINITY), img.data);
  EXPECT_EQ(algo::motion_blur(img, img.rect, false, NAN, 10), img.data);
}

TEST(MotionBlur, EdgesLowerAlphaButKeepColour) {
  algo::FloatImage red{{}, {0, 0, 10, 1}, 4};
  for (int i = 0; i < 10; ++i)
    red.data.insert(red.data.end(), {1, 0, 0, 1});
  const std::vector<float> out = algo::motion_blur(red, red.rect, true, 0, 6);
  // Pixel 0 loses the taps left of the image, which lowers its alpha. Its red stays 1 because
  // colour is weighted by alpha and divided by it again. Pixel 5 reaches columns 2 to 8 and
  // remains opaque.
  EXPECT_LT(out[3], 1.0f);
  EXPECT_NEAR(out[0], 1.0f, 1e-6);
  EXPECT_NEAR(out[20 + 3], 1.0f, 1e-6);
}

} // namespace
