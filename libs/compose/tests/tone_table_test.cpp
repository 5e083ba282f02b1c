#include "compose/tone_table.hpp"

#include "compose/adjust.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using compose::ToneLut;

float at(const ToneLut &t, std::size_t i) { return t.at(i); }
float x_of(std::size_t i) { return static_cast<float>(i) / 4095; }

TEST(ToneTable, LevelsOnARampMatchTheClosedForm) {
  // in 0.2..0.8, gamma 0.5 (no toe), out 0.1..0.9: out = 0.1 + 0.8 * clamp((x-0.2)/0.6)^2.
  doc::Levels levels;
  levels.master = {0.2f, 0.8f, 0.5f, 0.1f, 0.9f};
  const auto set = compose::tone_lut_set(levels, compose::kSampleNone);
  for (std::size_t i = 0; i < 4096; i += 45) {
    const double t = std::clamp((x_of(i) - 0.2) / 0.6, 0.0, 1.0);
    EXPECT_NEAR(at(set[0], i), 0.1 + 0.8 * t * t, 2e-6) << i;
  }
  // Per-channel record first, master second.
  levels.per_channel[1] = {0, 0.5f, 1, 0, 1};
  const auto set2 = compose::tone_lut_set(levels, compose::kSampleNone);
  const double t = std::clamp((std::min(x_of(1000) / 0.5, 1.0) - 0.2) / 0.6, 0.0, 1.0);
  EXPECT_NEAR(at(set2[1], 1000), 0.1 + 0.8 * t * t, 2e-6);
}

TEST(ToneTable, LevelsQuantisationAndDegenerateRecords) {
  const doc::Levels identity;
  const auto plain = compose::tone_lut_set(identity, compose::kSampleNone);
  const auto u8 = compose::tone_lut_set(identity, compose::kSampleU8);
  for (std::size_t i = 0; i < 4096; ++i) {
    ASSERT_EQ(at(plain[0], i), x_of(i));
    ASSERT_FLOAT_EQ(at(u8[2], i), std::round(x_of(i) * 255) / 255) << i;
  }
  doc::Levels flat;
  flat.master.in_black = flat.master.in_white = 0.5f; // span becomes 0.000001, no division by 0
  const auto step = compose::tone_lut_set(flat, compose::kSampleNone);
  EXPECT_EQ(at(step[0], 0), 0.0f);
  EXPECT_EQ(at(step[0], 4095), 1.0f);
  for (float v : step[0])
    ASSERT_TRUE(std::isfinite(v));
}

TEST(ToneTable, LevelsKeepFloatValuesAboveOne) {
  struct Case {
    float in_white, value, expected;
  };
  for (const Case c : {Case{1, 2.0f, 2.0f}, Case{0.5f, 2.0f, 4.0f}, Case{0.5f, -0.25f, -0.5f}}) {
    doc::Levels levels;
    levels.master.in_white = c.in_white;
    std::vector<float> run{c.value, 0.5f, 0.25f, 1};
    compose::apply_adjustment_to_pixels(levels, compose::PixelRun::unplaced(run),
                                        {true, 1, compose::kSampleF32}, 3);
    EXPECT_FLOAT_EQ(run[0], c.expected) << c.in_white;
  }
}

TEST(ToneTable, LegacyBrightnessContrast) {
  // Contrast 100 acts as 99: gain 100 around the pivot 127/255.
  const ToneLut t = compose::brightness_contrast_lut(0, 100, true);
  const float p = 127.0f / 255;
  EXPECT_EQ(at(t, 0), 0.0f);
  EXPECT_EQ(at(t, 4095), 1.0f);
  const std::size_t i = 2040;
  EXPECT_NEAR(at(t, i), std::clamp((x_of(i) - p) * 100 + p, 0.0f, 1.0f), 1e-4f);
  // Negative contrast scales about the pivot then adds brightness.
  const ToneLut u = compose::brightness_contrast_lut(51, -50, true);
  EXPECT_NEAR(at(u, 4095), (1 - p) * 0.5f + p + 0.2f, 1e-6f);
  // RGB pixels use the pivot 128/255 and clamp.
  std::vector<float> run{0.9f, 128.0f / 255, 0.1f, 1};
  compose::apply_adjustment_to_pixels(doc::BrightnessContrast{0, 50, true},
                                      compose::PixelRun::unplaced(run), {}, 3);
  EXPECT_EQ(run[0], 1.0f);
  EXPECT_NEAR(run[1], 128.0f / 255, 1e-6f);
  EXPECT_EQ(run[2], 0.0f);
}

TEST(ToneTable, BrightnessCurveIsMonotoneAndNegativeInvertsPositive) {
  const ToneLut id = compose::brightness_contrast_curve_lut(0, 0);
  for (std::size_t i = 0; i < 4096; ++i)
    ASSERT_EQ(at(id, i), x_of(i));
  for (float b : {20.0f, 75.0f, 150.0f}) {
    const ToneLut up = compose::brightness_contrast_curve_lut(b, 0);
    const ToneLut down = compose::brightness_contrast_curve_lut(-b, 0);
    EXPECT_GT(at(up, 1000), x_of(1000));
    EXPECT_LT(at(down, 1000), x_of(1000));
    for (std::size_t i = 1; i < 4096; ++i) {
      ASSERT_GE(at(up, i), at(up, i - 1));
      // Read through the brightening table, whose slope stays finite, so only the
      // interpolation error of the table entries remains.
      ASSERT_NEAR(compose::lut_lookup(up, at(down, i)), x_of(i), 1e-3f) << b << " " << i;
    }
    // The per-value inverse agrees with the table.
    EXPECT_NEAR(compose::brightness_curve_value(0.4f, -b), compose::lut_lookup(down, 0.4f), 1e-3f);
    EXPECT_NEAR(compose::brightness_curve_value(0.4f, b), compose::lut_lookup(up, 0.4f), 1e-6f);
  }
}

TEST(ToneTable, ContrastCurveIsAnSCurveThroughTheMiddle) {
  EXPECT_EQ(compose::contrast_curve_value(0.3f, 0), 0.3f);
  for (float c : {-60.0f, 60.0f}) {
    EXPECT_NEAR(compose::contrast_curve_value(0.5f, c), 0.5f, 1e-6f);
    EXPECT_NEAR(compose::contrast_curve_value(0, c), 0, 1e-6f);
    EXPECT_NEAR(compose::contrast_curve_value(1, c), 1, 1e-6f);
    // Slope about 1 + c/128 at the middle.
    const float slope =
        (compose::contrast_curve_value(0.501f, c) - compose::contrast_curve_value(0.499f, c)) /
        0.002f;
    EXPECT_NEAR(slope, 1 + c / 128, 0.01f);
  }
}

TEST(ToneTable, CurveBuilders) {
  const std::vector<doc::CurvePoint> diagonal{{0, 0}, {1, 1}};
  const std::vector<doc::CurvePoint> single{{0.3f, 0.7f}};
  const ToneLut spline = compose::curve_lut_spline(diagonal);
  const ToneLut one = compose::curve_lut_spline(single);
  const ToneLut pencil = compose::curve_lut_linear(single);
  for (std::size_t i = 0; i < 4096; i += 7) {
    EXPECT_NEAR(at(spline, i), x_of(i), 1e-6f);
    EXPECT_NEAR(at(one, i), x_of(i), 1e-6f);
    EXPECT_EQ(at(pencil, i), 0.7f);
  }
  // Of two inputs within 0.000001 the first stays.
  const std::vector<doc::CurvePoint> dup{{0, 0}, {0.5f, 0.2f}, {0.5000005f, 0.9f}, {1, 1}};
  const ToneLut thin = compose::curve_lut_linear(dup);
  EXPECT_NEAR(compose::lut_lookup(thin, 0.5f), 0.2f, 1e-3f);
  // Linear interpolation between points; flat beyond them.
  const std::vector<doc::CurvePoint> ramp{{0.2f, 0.1f}, {0.6f, 0.9f}};
  const ToneLut lin = compose::curve_lut_linear(ramp);
  EXPECT_NEAR(compose::lut_lookup(lin, 0.4f), 0.5f, 1e-4f);
  EXPECT_EQ(at(lin, 0), 0.1f);
  EXPECT_EQ(at(lin, 4095), 0.9f);
}

TEST(ToneTable, CurvesOnARampMatchTheNaturalSpline) {
  // Through (0, 0), (0.5, 0.75), (1, 1) the natural spline has M = -3 at the middle knot, so on
  // the left segment y = 1.5x + ((B^3 - B) * -3) / 24 with B = 2x, and mirrored on the right.
  doc::Curves curves;
  curves.master = {{0, 0}, {0.5f, 0.75f}, {1, 1}};
  std::vector<float> run;
  for (int i = 0; i <= 20; ++i)
    run.insert(run.end(), {i / 20.0f, i / 20.0f, i / 20.0f, 1});
  compose::apply_adjustment_to_pixels(curves, compose::PixelRun::unplaced(run), {}, 3);
  for (int i = 0; i <= 20; ++i) {
    const double x = i / 20.0;
    const double b = x <= 0.5 ? 2 * x : 2 * (1 - x);
    const double bend = (b * b * b - b) * -3 / 24;
    const double y = x <= 0.5 ? 1.5 * x + bend : 1 - 0.5 * (1 - x) + bend;
    EXPECT_NEAR(run[std::size_t(4 * i)], y, 1e-4) << x;
    EXPECT_EQ(run[std::size_t(4 * i)], run[std::size_t(4 * i + 2)]);
  }
}

TEST(ToneTable, CurvesTablesBySpace) {
  doc::Curves curves;
  curves.master = {{0, 1}, {1, 0}}; // inverts
  curves.per_channel[0] = {{0, 0.5f}, {1, 0.5f}};
  auto set = compose::tone_lut_set(curves, compose::kSampleNone);
  EXPECT_NEAR(at(set[0], 100), 0.5f, 1e-6f); // channel first, then the master
  EXPECT_NEAR(at(set[1], 0), 1.0f, 1e-6f);
  EXPECT_NEAR(at(set[3], 0), 1.0f, 1e-6f); // no black points: the master alone
  curves.space = doc::AdjustmentSpace::Lab;
  set = compose::tone_lut_set(curves, compose::kSampleNone);
  EXPECT_NEAR(at(set[1], 1000), x_of(1000), 1e-6f); // the master is ignored in Lab
  // Float RGB curves leave identity channels alone, so values above 1 survive there.
  doc::Curves red_only;
  red_only.per_channel[0] = {{0, 0}, {1, 0.5f}};
  EXPECT_EQ(compose::curves_identity_channels(red_only, compose::kSampleF32), 0b110);
  EXPECT_EQ(compose::curves_identity_channels(red_only, compose::kSampleU8), 0);
  std::vector<float> run{1.0f, 3.0f, 2.0f, 1};
  compose::apply_adjustment_to_pixels(red_only, compose::PixelRun::unplaced(run),
                                      {true, 1, compose::kSampleF32}, 3);
  EXPECT_NEAR(run[0], 0.5f, 1e-5f);
  EXPECT_EQ(run[1], 3.0f);
  EXPECT_EQ(run[2], 2.0f);
}

} // namespace
