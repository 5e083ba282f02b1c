#include "compose/point_adjust.hpp"

#include "compose/adjust.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using compose::PixelRun;

std::vector<float> adjusted(const doc::Adjustment &a, std::vector<float> run,
                            compose::ToneSettings tone, std::uint8_t mode = 3) {
  compose::apply_adjustment_to_pixels(a, PixelRun::unplaced(run), tone, mode);
  return run;
}

TEST(PointAdjust, Exposure) {
  const doc::Exposure neutral{0, 0, 1};
  const auto f32 = adjusted(neutral, {0.6f, 1.7f, -0.2f, 1}, {true, 1, compose::kSampleF32});
  EXPECT_EQ(f32, (std::vector<float>{0.6f, 1.7f, -0.2f, 1}));
  const auto u8 = adjusted(neutral, {0.6f, 0.2f, 1, 1}, {false, 1, compose::kSampleU8});
  EXPECT_NEAR(u8[0], 0.6f, 1e-6f);
  EXPECT_NEAR(u8[1], 0.2f, 1e-6f);

  const doc::Exposure plus_one{1, 0, 1};
  EXPECT_FLOAT_EQ(adjusted(plus_one, {0.6f, 0, 0, 1}, {true, 1, compose::kSampleF32})[0], 1.2f);
  // 8-bit without gamma mode: a pure 2.2 power, not the sRGB curve.
  EXPECT_NEAR(adjusted(plus_one, {0.6f, 0, 0, 1}, {false, 1, compose::kSampleU8})[0],
              0.6 * std::pow(2.0, 1 / 2.2), 1e-5);
  EXPECT_EQ(adjusted(plus_one, {0.9f, 0, 0, 1}, {false, 1, compose::kSampleU8})[0], 1.0f);
}

TEST(PointAdjust, Posterize) {
  struct Case {
    std::uint32_t levels;
    float in, out;
  };
  for (const Case c :
       {Case{0, 0.3f, 0}, Case{1, 0.7f, 1}, Case{2, 0.49f, 0}, Case{2, 0.51f, 1},
        Case{4, 0.5f, 170.0f / 255}, Case{4, 0.2f, 0.0f}, Case{1000, 37.0f / 255, 36.0f / 255}}) {
    EXPECT_FLOAT_EQ(compose::adjust::posterize_value(c.in, c.levels, compose::kSampleU8), c.out)
        << c.levels << " " << c.in;
  }
  // The 16-bit form also lands on multiples of 1/255.
  for (float v : {0.1f, 0.33f, 0.5f, 0.77f, 1.0f}) {
    const float out = compose::adjust::posterize_value(v, 5, compose::kSampleU16);
    EXPECT_NEAR(out * 255, std::round(out * 255), 1e-4f);
  }
}

TEST(PointAdjust, Threshold) {
  const float g = 128.0f / 255;
  const float px[3] = {g, g, g};
  EXPECT_TRUE(compose::adjust::threshold_white(px, 0.5f, compose::kSampleU8)); // 12800 > 12750
  const float dark[3] = {127.0f / 255, 127.0f / 255, 127.0f / 255};
  EXPECT_FALSE(compose::adjust::threshold_white(dark, 0.5f, compose::kSampleU8));
  const float bright[3] = {3, 3, 3};
  EXPECT_TRUE(compose::adjust::threshold_white(bright, 1.0f, compose::kSampleF32));
  // In Lab documents the result is pure black or white.
  for (float v : {0.2f, 0.45f, 0.55f, 0.9f}) {
    const auto out =
        adjusted(doc::Threshold{0.5f}, {v, v * 0.8f, v * 0.5f, 1}, {}, compose::kModeLab);
    EXPECT_TRUE(out[0] == 0 || out[0] == 1);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
  }
}

TEST(PointAdjust, NativeForms) {
  // Lab invert mirrors a and b about 128/255 at 16 bits, about 127.5/255 at 8 bits.
  float lab16[3] = {0.3f, 128.0f / 255, 128.0f / 255};
  compose::adjust_channels_native(doc::Invert{}, compose::kModeLab, compose::kSampleU16, lab16, 3);
  EXPECT_FLOAT_EQ(lab16[0], 0.7f);
  EXPECT_NEAR(lab16[1] * 255 - 128, 0, 1e-4f);
  float lab8[3] = {0.3f, 128.0f / 255, 128.0f / 255};
  compose::adjust_channels_native(doc::Invert{}, compose::kModeLab, compose::kSampleNone, lab8, 3);
  EXPECT_NEAR(lab8[1] * 255 - 128, -1, 1e-4f);
  // CMYK threshold: black ink only, or no ink.
  float inks[4] = {0.1f, 0.1f, 0.1f, 0.9f};
  compose::adjust_channels_native(doc::Threshold{0.5f}, compose::kModeCmyk, 0, inks, 4);
  EXPECT_EQ((std::vector<float>(inks, inks + 4)), (std::vector<float>{0, 0, 0, 1}));
  float paper[4] = {0, 0, 0, 0};
  compose::adjust_channels_native(doc::Threshold{0.5f}, compose::kModeCmyk, 0, paper, 4);
  EXPECT_EQ(paper[3], 0.0f);
  // CMYK posterize works on 1 - ink.
  float ink[1] = {0.5f};
  compose::adjust_channels_native(doc::Posterize{4}, compose::kModeCmyk, 0, ink, 1);
  EXPECT_FLOAT_EQ(ink[0], 1 - compose::adjust::posterize_value(0.5f, 4, 0));
}

} // namespace
