#include "compose/gradient_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

using doc::GradientStyle;
using effects::gradient_t;

TEST(GradientT, LinearAcrossAHundredPixelFrame) {
  const geom::IntRect frame{10, 0, 110, 40};
  EXPECT_NEAR(gradient_t(GradientStyle::Linear, 0, 1, false, 0, 0, frame, 10.5f, 20), 0.0f, 1e-6f);
  EXPECT_NEAR(gradient_t(GradientStyle::Linear, 0, 1, false, 0, 0, frame, 109.5f, 20), 0.99f,
              1e-5f);
  EXPECT_NEAR(gradient_t(GradientStyle::Linear, 0, 1, true, 0, 0, frame, 10.5f, 20), 1.0f, 1e-6f);
}

TEST(GradientT, DegenerateFramesAndScales) {
  // Zero width acts as one pixel, scale 0 as 0.001: no division by zero, a value in 0..1.
  const geom::IntRect thin{5, 5, 5, 50};
  for (const GradientStyle style :
       {GradientStyle::Linear, GradientStyle::Radial, GradientStyle::Angle,
        GradientStyle::Reflected, GradientStyle::Diamond}) {
    const float t = gradient_t(style, 33, 0, false, 0, 0, thin, 7.5f, 9.5f);
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << int(style);
    const float n = gradient_t(style, NAN, 1, false, 0, 0, thin, 7.5f, 9.5f);
    EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << int(style);
  }
}

TEST(GradientT, AngleWrapsAndRadialGrows) {
  const geom::IntRect frame{0, 0, 100, 100};
  // At the angle itself t = 0; just past it (clockwise in y-down) t wraps to near 1.
  EXPECT_NEAR(gradient_t(GradientStyle::Angle, 0, 1, false, 0, 0, frame, 90, 50), 0.0f, 1e-6f);
  EXPECT_GT(gradient_t(GradientStyle::Angle, 0, 1, false, 0, 0, frame, 90, 49), 0.99f);
  EXPECT_NEAR(gradient_t(GradientStyle::Angle, 0, 1, false, 0, 0, frame, 50, 10), 0.75f, 1e-3f);
  EXPECT_NEAR(gradient_t(GradientStyle::Radial, 0, 1, false, 0, 0, frame, 50, 50), 0.0f, 1e-6f);
  EXPECT_NEAR(gradient_t(GradientStyle::Radial, 0, 1, false, 0, 0, frame, 75, 50), 0.5f, 1e-5f);
}

TEST(SampleStops, ColourAndOpacityRules) {
  effects::DisplayStops none;
  EXPECT_EQ(effects::sample_stops(none, 0.3f), (std::array<float, 4>{0.3f, 0.3f, 0.3f, 1}));

  effects::DisplayStops two;
  two.colors = {{0, 1, 0, 0}, {1, 0, 0, 1}};
  two.opacities = {{0, 1}, {1, 0}};
  const auto mid = effects::sample_stops(two, 0.25f);
  EXPECT_FLOAT_EQ(mid[0], 0.75f);
  EXPECT_FLOAT_EQ(mid[2], 0.25f);
  EXPECT_FLOAT_EQ(mid[3], 0.75f);

  // Stops out of order: up to 0.8 the first colour, above it the last.
  effects::DisplayStops unordered;
  unordered.colors = {{0.8f, 1, 0, 0}, {0.2f, 0, 0, 1}};
  EXPECT_EQ(effects::sample_stops(unordered, 0.5f)[0], 1.0f);
  EXPECT_EQ(effects::sample_stops(unordered, 0.9f)[2], 1.0f);
  // Equal positions never divide by zero.
  effects::DisplayStops same;
  same.colors = {{0.5f, 1, 0, 0}, {0.5f, 0, 1, 0}};
  EXPECT_EQ(effects::sample_stops(same, 0.5f)[0], 1.0f);
}

TEST(GradientEndpoints, SnapsLinearEndsToWholePixels) {
  const geom::IntRect frame{0, 0, 101, 50};
  const GradientPlacement in{0, 1, 0, 0};
  const GradientPlacement out = gradient_endpoints(GradientStyle::Linear, in, frame);
  // Centre 50.5, half 50.5: start floor(0) = 0, end floor(101) = 101; the chord is unchanged.
  EXPECT_NEAR(out.angle, 0.0f, 1e-6f);
  EXPECT_NEAR(out.scale, 1.0f, 1e-6f);
  EXPECT_NEAR(out.offset_x, 0.0f, 1e-6f);

  const GradientPlacement odd{0, 0.5f, 0, 0};
  const GradientPlacement snapped = gradient_endpoints(GradientStyle::Linear, odd, frame);
  // half = 25.25: start floor(25.25) = 25, end floor(75.75) = 75: length 50 of chord 101.
  EXPECT_NEAR(snapped.scale, 50.0f / 101.0f, 1e-6f);
  EXPECT_NEAR(snapped.offset_x, (50.0 - 50.5) / 101.0, 1e-6f);
}

TEST(GradientEndpoints, OtherStylesTinyAndNonFiniteComeBackUnchanged) {
  const geom::IntRect frame{0, 0, 40, 40};
  const GradientPlacement in{30, 1, 0.1f, 0};
  EXPECT_EQ(gradient_endpoints(GradientStyle::Radial, in, frame), in);
  EXPECT_EQ(gradient_endpoints(GradientStyle::Diamond, in, frame), in);
  const GradientPlacement bad{NAN, 1, 0, 0};
  const GradientPlacement got = gradient_endpoints(GradientStyle::Linear, bad, frame);
  EXPECT_TRUE(std::isnan(got.angle));
  const GradientPlacement tiny{0, 0.001f, 0, 0};
  EXPECT_EQ(gradient_endpoints(GradientStyle::Linear, tiny, geom::IntRect{}), tiny);
  // Reflected starts at the centre and doubles its length.
  const GradientPlacement reflected =
      gradient_endpoints(GradientStyle::Reflected, GradientPlacement{0, 1, 0, 0}, frame);
  EXPECT_NEAR(reflected.scale, 2 * (std::floor(20 + 20 + 1e-4) - 20) / 40.0, 1e-6f);
  EXPECT_EQ(reflected.offset_x, 0.0f);
}

} // namespace
} // namespace compose

namespace compose {
namespace {

TEST(DisplayStops, KeepStoredOrderAndConvertColours) {
  doc::Gradient g;
  color::Color grey{color::ColorMode::Grayscale, {0.25f, 0, 0, 0}, 1};
  color::Color red{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  g.stops = {{0.9f, grey}, {0.1f, red}};
  g.opacity_stops = {{0.5f, 0.3f}};
  const effects::DisplayStops s = effects::display_stops(g);
  ASSERT_EQ(s.colors.size(), 2u);
  EXPECT_EQ(s.colors[0].position, 0.9f);
  EXPECT_FLOAT_EQ(s.colors[0].g, 0.25f);
  EXPECT_FLOAT_EQ(s.colors[1].r, 1.0f);
  ASSERT_EQ(s.opacities.size(), 1u);
  EXPECT_EQ(effects::sample_stops(s, 0.7f)[3], 0.3f);
}

} // namespace
} // namespace compose
