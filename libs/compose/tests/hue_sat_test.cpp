#include "compose/hue_sat.hpp"

#include "compose/adjust.hpp"
#include "compose/color_balance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using compose::Rgb3f;

void expect_near(const Rgb3f &a, const Rgb3f &b, float tol, const char *what = "") {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

Rgb3f apply_rgb(const doc::Adjustment &a, const Rgb3f &c, compose::ToneSettings tone = {}) {
  std::vector<float> run{c[0], c[1], c[2], 1};
  compose::apply_adjustment_to_pixels(a, compose::PixelRun::unplaced(run), tone, 3);
  return {run[0], run[1], run[2]};
}

TEST(HueSaturation, KnownColours) {
  // Hue rotations of the primaries (HSL hue of pure red 0, green 120, blue 240).
  expect_near(compose::adjust::hue_saturation({1, 0, 0}, 120, 0, 0, false), {0, 1, 0}, 1e-5f);
  expect_near(compose::adjust::hue_saturation({1, 0, 0}, -120, 0, 0, false), {0, 0, 1}, 1e-5f);
  expect_near(compose::adjust::hue_saturation({0.8f, 0.4f, 0.2f}, 180, 0, 0, false),
              {0.2f, 0.6f, 0.8f}, 1e-5f);
  // Saturation -100 gives the HSL lightness grey; lightness +100 gives white.
  expect_near(compose::adjust::hue_saturation({0.8f, 0.4f, 0.2f}, 0, -1, 0, false),
              {0.5f, 0.5f, 0.5f}, 1e-6f);
  expect_near(compose::adjust::hue_saturation({0.8f, 0.4f, 0.2f}, 0, 0, 1, false), {1, 1, 1},
              1e-6f);
  expect_near(compose::hsl_to_rgb(1.0f / 3, 1, 0.25f), {0, 0.5f, 0}, 1e-6f);
}

TEST(HueSaturation, IdentityGreysAndColorize) {
  const doc::HueSaturation none;
  for (const Rgb3f c : {Rgb3f{0.8f, 0.4f, 0.2f}, Rgb3f{0.1f, 0.9f, 0.5f}})
    expect_near(apply_rgb(none, c), c, 1e-6f);
  doc::HueSaturation shifts;
  shifts.hue = 75;
  shifts.saturation = 60;
  for (auto &r : shifts.ranges)
    r.hue = 30, r.lightness = 50;
  expect_near(apply_rgb(shifts, {0.4f, 0.4f, 0.4f}), {0.4f, 0.4f, 0.4f}, 1e-6f, "grey");
  shifts.lightness = 50;
  expect_near(apply_rgb(shifts, {0.4f, 0.4f, 0.4f}), {0.7f, 0.7f, 0.7f}, 1e-6f, "lightness");
  // Colorize takes |saturation|.
  doc::HueSaturation plus{200, 50, 0, true}, minus{200, -50, 0, true};
  expect_near(apply_rgb(plus, {0.3f, 0.6f, 0.2f}), apply_rgb(minus, {0.3f, 0.6f, 0.2f}), 0);
}

TEST(HueSaturation, RangeWeights) {
  const std::array<float, 4> bounds{345, 15, 45, 75};
  EXPECT_FLOAT_EQ(compose::hue_range_weight(bounds, 0), 0.5f);
  EXPECT_FLOAT_EQ(compose::hue_range_weight(bounds, 30), 1.0f);
  EXPECT_FLOAT_EQ(compose::hue_range_weight(bounds, 60), 0.5f);
  EXPECT_FLOAT_EQ(compose::hue_range_weight(bounds, 180), 0.0f);
  // A range shift moves only colours inside it: reds to green, blue untouched.
  doc::HueSaturation reds;
  reds.ranges = {};
  reds.ranges[0] = {120, 0, 0, {315, 345, 15, 45}};
  expect_near(apply_rgb(reds, {1, 0, 0}), {0, 1, 0}, 2e-3f);
  expect_near(apply_rgb(reds, {0, 0, 1}), {0, 0, 1}, 1e-6f);
}

TEST(Vibrance, Cases) {
  const doc::Vibrance none;
  expect_near(apply_rgb(none, {0.8f, 0.4f, 0.2f}), {0.8f, 0.4f, 0.2f}, 1e-5f);
  // Float documents: gamma mode with gamma 1 is exact, negatives become 0.
  expect_near(apply_rgb(none, {2.5f, -0.3f, 0.25f}, {true, 1, compose::kSampleF32}),
              {2.5f, 0, 0.25f}, 0);
  // Fully saturated red: positive vibrance keeps it, -100 lowers saturation to 0.75.
  expect_near(compose::adjust::vibrance_lin({1, 0, 0}, 0.8f), {1, 0, 0}, 1e-6f);
  const Rgb3f low = compose::adjust::vibrance_lin({1, 0, 0}, -1);
  EXPECT_NEAR(1 - low[1] / low[0], 0.75f, 1e-6f);
  // Positive vibrance saturates a muted blue more than it saturates it already is.
  const Rgb3f muted = apply_rgb(doc::Vibrance{60, 0}, {0.4f, 0.45f, 0.6f});
  EXPECT_GT(muted[2] - muted[0], 0.2f);
}

TEST(ColorBalance, Cases) {
  const std::array<float, 3> zero{};
  for (float x : {0.0f, 0.1f, 0.5f, 0.93f, 1.0f})
    for (int c = 0; c < 3; ++c)
      for (bool preserve : {false, true})
        EXPECT_FLOAT_EQ(compose::color_balance_channel(zero, zero, zero, preserve, c, x), x);
  // Highlights red +100: the red white point is 1 - 100/255.
  const std::array<float, 3> red{100, 0, 0};
  EXPECT_EQ(compose::color_balance_channel(zero, zero, red, false, 0, 155.0f / 255), 1.0f);
  EXPECT_LT(compose::color_balance_channel(zero, zero, red, false, 0, 150.0f / 255), 1.0f);
  EXPECT_FLOAT_EQ(compose::color_balance_channel(zero, zero, red, false, 1, 0.5f), 0.5f);
  // Shadows red -100 (towards cyan) lifts the red black point.
  const std::array<float, 3> cyan{-100, 0, 0};
  EXPECT_EQ(compose::color_balance_channel(cyan, zero, zero, false, 0, 99.0f / 255), 0.0f);
  // Midtones green +50 raises green's midtones and stays continuous at the toe.
  const std::array<float, 3> green{0, 50, 0};
  float prev = 0;
  for (int i = 1; i <= 100; ++i) {
    const float v = compose::color_balance_channel(zero, green, zero, false, 1, i / 100.0f);
    EXPECT_GE(v, prev);
    prev = v;
  }
  EXPECT_GT(compose::color_balance_channel(zero, green, zero, false, 1, 0.5f), 0.5f);
}

} // namespace
