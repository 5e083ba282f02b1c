/*
 * Checks cropping, bilinear sampling and luminance on tiny float images. In the 4 x 4 one-channel
 * ramp each sample equals its own index, so pixel (x, y) holds 4y + x and expected values follow
 * from coordinates. Pixel centres lie at half-integers. The plain sampler overwrites its output,
 * while the clamped one adds to it, so callers of the latter must start from zero.
 */
#include "algo/image_sampling.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::FloatNear;

algo::FloatImage ramp_image(geom::IntRect rect, std::size_t channels) {
  algo::FloatImage img{{}, rect, channels};
  // The rectangle and channel count must be set first, since the size is derived from them.
  img.data.resize(img.width() * img.height() * channels);
  for (std::size_t i = 0; i < img.data.size(); ++i)
    img.data[i] = static_cast<float>(i);
  return img;
}

TEST(FloatImageCrop, ZerosOutsideAndPremultiply) {
  const algo::FloatImage src = ramp_image({0, 0, 4, 4}, 1);
  EXPECT_THAT(algo::float_image_crop(src, {-1, 0, 1, 1}), ElementsAre(0, 0));
  // The right edge lies left of the left edge, which counts as empty.
  EXPECT_TRUE(algo::float_image_crop(src, {2, 2, 1, 3}).empty());
  const algo::FloatImage rgba{{0.5f, 0.4f, 0.2f, 0.5f}, {0, 0, 1, 1}, 4};
  // Premultiplying scales the colours by the alpha of 0.5 and leaves the alpha alone; the second
  // pixel lies outside and stays zero.
  EXPECT_THAT(algo::float_image_crop_padded(rgba, {0, 0, 2, 1}, true),
              ElementsAre(0.25f, 0.2f, 0.1f, 0.5f, 0, 0, 0, 0));
  EXPECT_EQ(algo::float_image_crop_padded(rgba, {0, 0, 1, 1}, false), rgba.data);
}

TEST(SampleBilinear, PixelCentresAndHalfWay) {
  const algo::FloatImage src = ramp_image({0, 0, 4, 4}, 1);
  float out = -1;
  algo::sample_bilinear(src, 2.5f, 3.5f, algo::EdgeMode::Transparent, src.rect, false, {&out, 1});
  EXPECT_FLOAT_EQ(out, 14.0f);
  // x = 2.0 is the border between columns 1 and 2, so samples 13 and 14 weigh half each.
  algo::sample_bilinear(src, 2.0f, 3.5f, algo::EdgeMode::Transparent, src.rect, false, {&out, 1});
  EXPECT_FLOAT_EQ(out, 0.5f * 13 + 0.5f * 14);
}

TEST(SampleBilinear, EdgeModes) {
  algo::FloatImage ones{std::vector<float>(16, 1.0f), {0, 0, 4, 4}, 1};
  float out = 0;
  // At x = 0 half the weight falls on column -1, which is zero when transparent and a copy of
  // column 0 when repeated.
  algo::sample_bilinear(ones, 0.0f, 0.5f, algo::EdgeMode::Transparent, ones.rect, false, {&out, 1});
  EXPECT_FLOAT_EQ(out, 0.5f);
  algo::sample_bilinear(ones, 0.0f, 0.5f, algo::EdgeMode::Repeat, ones.rect, false, {&out, 1});
  EXPECT_FLOAT_EQ(out, 1.0f);
  const algo::FloatImage src = ramp_image({0, 0, 4, 4}, 1);
  EXPECT_EQ(algo::float_image_tap(src, -1, 0, 0, algo::EdgeMode::Wrap, src.rect), 3.0f);
  // The mode value 7 wraps here: column 4 becomes column 0 of row 1, which holds 4.
  EXPECT_EQ(algo::float_image_tap(src, 4, 1, 0, algo::EdgeMode{7}, src.rect), 4.0f);
  // Bounds of zero width leave no column to wrap into, so the tap gives 0.
  EXPECT_EQ(algo::float_image_tap(src, 1, 1, 0, algo::EdgeMode::Wrap, {0, 0, 0, 4}), 0.0f);
}

TEST(SampleBilinear, AlphaWeightedKeepsColourOfTheOpaqueSide) {
  // Grey and alpha: transparent black, then opaque white.
  const algo::FloatImage ga{{0, 0, 1, 1}, {0, 0, 2, 1}, 2};
  std::vector<float> out(2);
  // Weighted by alpha, the colour is (0.5 * 0 * 0 + 0.5 * 1 * 1) / 0.5 = 1. Without the weights
  // the transparent black would pull it down to 0.5.
  algo::sample_bilinear(ga, 1.0f, 0.5f, algo::EdgeMode::Repeat, ga.rect, true, out);
  EXPECT_THAT(out, ElementsAre(FloatEq(1.0f), FloatEq(0.5f)));
}

TEST(SampleBilinearClamped, AccumulatesAndClampsToTheBounds) {
  const algo::FloatImage src = ramp_image({0, 0, 4, 4}, 1);
  float sum = 0;
  algo::sample_bilinear_clamped(src, 2.5f, 1.5f, src.rect, false, {&sum, 1});
  algo::sample_bilinear_clamped(src, 2.5f, 1.5f, src.rect, false, {&sum, 1});
  // Pixel (2, 1) holds 6, and the two calls add up to 12.
  EXPECT_FLOAT_EQ(sum, 12.0f);
  float left = 0;
  algo::sample_bilinear_clamped(src, -1000.0f, 2.5f, src.rect, false, {&left, 1});
  EXPECT_FLOAT_EQ(left, 8.0f);
  float none = 0;
  // Infinity and NaN have no usable position, so nothing is added.
  algo::sample_bilinear_clamped(src, std::numeric_limits<float>::infinity(), 1, src.rect, false,
                                {&none, 1});
  algo::sample_bilinear_clamped(src, std::numeric_limits<float>::quiet_NaN(), 1, src.rect, false,
                                {&none, 1});
  EXPECT_EQ(none, 0.0f);
}

TEST(PixelLuminance, ByMode) {
  const float red[] = {1, 0, 0};
  EXPECT_FLOAT_EQ(algo::pixel_luminance(color::ColorMode::Rgb, false, red), 0.299f);
  const float lab[] = {0.4f, 0.2f, 0.7f};
  EXPECT_FLOAT_EQ(algo::pixel_luminance(color::ColorMode::Lab, false, lab), 0.4f);
  const float grey[] = {0.3f, 1.0f};
  // The second sample is alpha and does not enter the luminance.
  EXPECT_FLOAT_EQ(algo::pixel_luminance(color::ColorMode::Grayscale, true, grey), 0.3f);
  // Indexed goes through the display conversion, which copies the three samples.
  EXPECT_THAT(algo::pixel_luminance(color::ColorMode::Indexed, false, red),
              FloatNear(0.299f, 1e-6));
}

} // namespace
