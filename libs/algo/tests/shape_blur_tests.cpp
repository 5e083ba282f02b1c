/*
 * Tests the shape kernels by their pixel counts and by single offsets in or out of the shape, then
 * compares the blur with a direct sum over the kernel's spans. The last test separates the two
 * kinds of answer for input the blur does not process, and checks a radius too small to blur.
 */
#include "algo/shape_blur.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using algo::ShapeBlurShape;

// Both ends of a span are inclusive. A row can hold several spans, as in the ring, so the scan
// goes on when a span of the right row misses dx.
bool kernel_has(const algo::ShapeKernel &k, std::int32_t dx, std::int32_t dy) {
  for (const algo::ShapeSpan &s : k.spans)
    if (s.dy == dy && dx >= s.x0 && dx <= s.x1)
      return true;
  return false;
}

TEST(ShapeKernel, Shapes) {
  EXPECT_EQ(algo::shape_blur_kernel(10, ShapeBlurShape::Square).count, 441);
  // A fractional radius rounds up: 10.2 reaches 11 pixels each way, and 23 * 23 = 529.
  EXPECT_EQ(algo::shape_blur_kernel(10.2f, ShapeBlurShape::Square).count, 529);
  const algo::ShapeKernel ring = algo::shape_blur_kernel(10, ShapeBlurShape::Ring);
  EXPECT_FALSE(kernel_has(ring, 5, 0));
  EXPECT_TRUE(kernel_has(ring, 6, 0));
  EXPECT_TRUE(kernel_has(ring, 10, 0));
  const algo::ShapeKernel cross = algo::shape_blur_kernel(10, ShapeBlurShape::Cross);
  EXPECT_TRUE(kernel_has(cross, 3, -10));
  EXPECT_FALSE(kernel_has(cross, 4, -10));
  // The two bars of 21 x 7 pixels share a 7 x 7 centre that counts once: 147 + 147 - 49 = 245.
  EXPECT_EQ(cross.count, 21 * 7 * 2 - 49);
  const algo::ShapeKernel star = algo::shape_blur_kernel(20, ShapeBlurShape::Star);
  EXPECT_TRUE(kernel_has(star, 0, -18)); // the upper point
  EXPECT_FALSE(kernel_has(star, 0, 18)); // between the lower points
  const algo::ShapeKernel tri = algo::shape_blur_kernel(20, ShapeBlurShape::Triangle);
  EXPECT_TRUE(kernel_has(tri, 0, -19));
  EXPECT_FALSE(kernel_has(tri, 0, 16));
  // Radii that are too small or not finite end in the one-pixel kernel, which leaves a divisor of
  // 1.
  for (const float tiny : {0.3f, NAN, INFINITY}) {
    const algo::ShapeKernel one = algo::shape_blur_kernel(tiny, ShapeBlurShape::Circle);
    EXPECT_EQ(one.count, 1);
    ASSERT_EQ(one.spans.size(), 1u);
  }
  EXPECT_EQ(algo::shape_from_code(42), ShapeBlurShape::Circle);
}

TEST(ShapeBlur, AveragesAgreeWithTheNaiveSum) {
  const algo::FloatImage src = algo_test::noise_image({-12, -12, 40, 30}, 3, 8);
  const geom::IntRect rect{-8, -8, 36, 26};
  for (const ShapeBlurShape shape :
       {ShapeBlurShape::Circle, ShapeBlurShape::Hexagon, ShapeBlurShape::Heart}) {
    const algo::ShapeKernel k = algo::shape_blur_kernel(6.5f, shape);
    const std::vector<float> got = *algo::shape_blur(k, src, rect, false);
    std::size_t i = 0;
    for (std::int32_t y = rect.y0; y < rect.y1; ++y)
      for (std::int32_t x = rect.x0; x < rect.x1; ++x)
        for (std::size_t c = 0; c < 3; ++c, ++i) {
          double sum = 0;
          for (const algo::ShapeSpan &s : k.spans)
            for (std::int32_t dx = s.x0; dx <= s.x1; ++dx)
              if (src.contains(x + dx, y + s.dy))
                sum += src.data[src.index(x + dx, y + s.dy) + c];
          // The divisor stays the full kernel count where offsets leave the source, so pixels
          // outside it weigh in as zero.
          ASSERT_NEAR(got[i], sum / k.count, 1e-5) << x << "," << y;
        }
  }
}

TEST(ShapeBlur, RefusalsAndIdentity) {
  const algo::FloatImage nine = algo_test::noise_image({0, 0, 4, 4}, 9, 1);
  const algo::ShapeKernel k = algo::shape_blur_kernel(3, ShapeBlurShape::Circle);
  // Nine channels give a present but empty result, while the short buffer below gives no result at
  // all.
  EXPECT_TRUE(algo::shape_blur(k, nine, nine.rect, false)->empty());
  algo::FloatImage bad = algo_test::noise_image({0, 0, 4, 4}, 2, 1);
  bad.data.pop_back();
  EXPECT_FALSE(algo::shape_blur(k, bad, {0, 0, 4, 4}, false));
  EXPECT_TRUE(algo::shape_blur_arm(bad, {0, 0, 4, 4}, false, 3, 0).empty());
  // Radius 0.2 blurs nothing, yet the second pixel's 0.7 becomes 0 because its alpha is 0.
  algo::FloatImage ga{{0.5f, 1.0f, 0.7f, 0.0f}, {0, 0, 2, 1}, 2};
  EXPECT_THAT(algo::shape_blur_arm(ga, ga.rect, true, 0.2f, 0),
              ::testing::ElementsAre(0.5f, 1.0f, 0.0f, 0.0f));
}

} // namespace
