/*
 * Exercises unsharp mask, smart sharpen and high pass on small float images whose results can be
 * predicted: flat areas, a single bright pixel and seeded noise. The three filters run side by
 * side where they share a rule, such as leaving alpha alone, and smart sharpen is compared with
 * unsharp mask. The last test tells a refused call from a valid one with nothing to compute.
 */
#include "algo/separable_blur.hpp"
#include "algo/sharpen.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using ::testing::Each;
using ::testing::FloatEq;

algo::FloatImage flat_rgba(geom::IntRect rect, float v) {
  algo::FloatImage img{{}, rect, 4};
  for (std::size_t i = 0; i < img.width() * img.height(); ++i)
    img.data.insert(img.data.end(), {v, v, v, 1.0f});
  return img;
}

TEST(Sharpen, TinyRadiusAndFlatAreas) {
  const algo::FloatImage noise = algo_test::noise_image({0, 0, 12, 9}, 3, 4);
  // At radius 0.01 there is no difference between image and blur: sharpening returns the input
  // exactly, and high pass, which centres differences on 0.5, gives 0.5 throughout.
  EXPECT_EQ(algo::unsharp_mask(noise, noise.rect, false, 200, 0.01f, 0), noise.data);
  EXPECT_EQ(algo::smart_sharpen(noise, noise.rect, false, 200, 0.01f, 10), noise.data);
  EXPECT_THAT(algo::high_pass(noise, noise.rect, false, 0.01f), Each(FloatEq(0.5f)));

  // A flat area away from the source's edges: the halo carries the same value.
  const algo::FloatImage flat = flat_rgba({-10, -10, 30, 30}, 0.3f);
  // Ten source pixels remain on each side of the target, so the blur at radius 2 meets only the
  // value 0.3.
  const geom::IntRect inner{0, 0, 20, 20};
  const std::vector<float> usm = algo::unsharp_mask(flat, inner, true, 300, 2.0f, 0);
  const std::vector<float> smart = algo::smart_sharpen(flat, inner, true, 300, 2.0f, 0);
  const std::vector<float> pass = algo::high_pass(flat, inner, true, 2.0f);
  for (std::size_t i = 0; i < usm.size(); ++i) {
    const bool alpha = i % 4 == 3;
    ASSERT_NEAR(usm[i], alpha ? 1.0f : 0.3f, 1e-5) << i;
    ASSERT_NEAR(smart[i], alpha ? 1.0f : 0.3f, 1e-5) << i;
    ASSERT_NEAR(pass[i], alpha ? 1.0f : 0.5f, 1e-5) << i;
  }
}

TEST(Sharpen, TransparentPixelsAndAlphaStay) {
  algo::FloatImage img = algo_test::noise_image({0, 0, 10, 10}, 4, 8);
  img.data[3] = 0.0f; // pixel (0, 0) transparent, colour kept as it is
  for (const auto &run : {
           algo::unsharp_mask(img, img.rect, true, 250, 1.5f, 0),
           algo::smart_sharpen(img, img.rect, true, 250, 1.5f, 20),
           algo::high_pass(img, img.rect, true, 1.5f),
       }) {
    ASSERT_EQ(run.size(), img.data.size());
    // The transparent pixel must come back bit for bit, even from high pass, which would otherwise
    // move its colour towards 0.5.
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(run[i], img.data[i]);
    for (std::size_t i = 3; i < run.size(); i += 4)
      EXPECT_EQ(run[i], img.data[i]);
  }
}

TEST(UnsharpMask, ThresholdDecidesWhichDifferencesSharpen) {
  // A single bright pixel: the blur at its centre is the kernel's centre tap squared.
  const algo::FloatImage spike = algo_test::impulse_image({-5, -5, 6, 6}, 0, 0);
  const std::vector<float> k = algo::gaussian_kernel(1.0f);
  const float centre = k[k.size() / 2];
  const float d = 1.0f - centre * centre;
  const geom::IntRect one{0, 0, 1, 1};
  // An amount of 50 adds half of the difference d, so the result rises above 1.
  EXPECT_NEAR(algo::unsharp_mask(spike, one, false, 50, 1.0f, 0)[0], 1.0f + 0.5f * d, 1e-6);
  // Threshold 255 stands for a difference of 1.0, which d stays below, so the pixel is returned as
  // it was.
  EXPECT_EQ(algo::unsharp_mask(spike, one, false, 50, 1.0f, 255)[0], 1.0f);
  // Exactly 1e-6 below the limit still sharpens; values above 1 are not clamped.
  const float at = (d + 1e-6f) * 255.0f;
  EXPECT_GT(algo::unsharp_mask(spike, one, false, 50, 1.0f, at)[0], 1.0f);
}

TEST(SmartSharpen, WithoutNoiseReductionItIsUnsharpMask) {
  const algo::FloatImage img = algo_test::noise_image({-4, -4, 20, 16}, 4, 2);
  const geom::IntRect target{0, 0, 16, 12};
  // The last argument is noise reduction here but the threshold in unsharp_mask; both are 0 so
  // that neither alters the sharpening.
  const std::vector<float> a = algo::smart_sharpen(img, target, true, 120, 1.2f, 0);
  const std::vector<float> b = algo::unsharp_mask(img, target, true, 120, 1.2f, 0);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    ASSERT_NEAR(a[i], b[i], 1e-5) << i;
}

TEST(UnsharpMaskExact, RefusesBadInputAndAnswersEmptyTargets) {
  const algo::FloatImage img = algo_test::noise_image({0, 0, 4, 4}, 3, 1);
  EXPECT_FALSE(algo::unsharp_mask_exact(img, img.rect, false, 50, 15447, 0, {}));
  EXPECT_FALSE(algo::unsharp_mask_exact(img, img.rect, false, 50, std::nanf(""), 0, {}));
  EXPECT_FALSE(algo::unsharp_mask_exact(img, img.rect, false, INFINITY, 1, 0, {}));
  EXPECT_FALSE(algo::unsharp_mask_exact(img, img.rect, false, 50, 1, 0, [] { return true; }));
  const algo::FloatImage nine = algo_test::noise_image({0, 0, 4, 4}, 9, 1);
  EXPECT_FALSE(algo::unsharp_mask_exact(nine, nine.rect, false, 50, 1, 0, {}));
  algo::FloatImage short_one = img;
  // The buffer now holds 47 samples where 4 * 4 * 3 = 48 are needed. The exact form answers with
  // no result, unsharp_mask with an empty vector.
  short_one.data.pop_back();
  EXPECT_FALSE(algo::unsharp_mask_exact(short_one, img.rect, false, 50, 1, 0, {}));
  EXPECT_TRUE(algo::unsharp_mask(short_one, img.rect, false, 50, 1, 0).empty());
  // The target runs from x = 2 to x = 2 and has no pixels, which is a valid request: the result is
  // present and empty.
  const auto empty = algo::unsharp_mask_exact(img, {2, 2, 2, 4}, false, 50, 1, 0, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Negative zero is accepted as a radius.
  EXPECT_TRUE(algo::unsharp_mask_exact(img, img.rect, false, 50, -0.0f, 0, {}));
}

} // namespace
