#include "vector/shape_paint.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using doc::GradientFill;
using doc::GradientStyle;
using vector::Rgba;

color::Color rgb(float r, float g, float b, float a = 1) {
  return {color::ColorMode::Rgb, {r, g, b, 0}, a};
}

GradientFill black_to_white() {
  GradientFill g;
  g.stops = {{0, rgb(0, 0, 0)}, {1, rgb(1, 1, 1)}};
  g.align = true;
  return g;
}

float sample_r(const vector::ShapePaint &p, double x, double y) {
  return vector::sample_paint(p, x, y)[0];
}

const geom::Rect kBox{0, 0, 100, 50};

TEST(ShapePaint, SolidPatternAndEmptyGradients) {
  const auto solid = vector::prepare_paint(doc::SolidFill{rgb(0.2f, 0.4f, 0.6f, 0.5f)}, kBox, kBox);
  EXPECT_EQ(vector::sample_paint(solid, 3, 4), (Rgba{0.2f, 0.4f, 0.6f, 0.5f}));
  const auto pattern = vector::prepare_paint(doc::PatternFill{}, kBox, kBox);
  EXPECT_EQ(vector::sample_paint(pattern, 3, 4), (Rgba{0, 0, 0, 0}));
  GradientFill g;
  EXPECT_EQ(vector::sample_paint(vector::prepare_paint(g, kBox, kBox), 3, 4), (Rgba{0, 0, 0, 0}));
  g.stops = {{0.3f, rgb(1, 0, 0)}};
  const auto one = vector::prepare_paint(g, kBox, kBox);
  EXPECT_EQ(vector::sample_paint(one, 1, 1), vector::sample_paint(one, 99, 49));
  EXPECT_EQ(vector::sample_paint(one, 1, 1), (Rgba{1, 0, 0, 1}));
}

TEST(ShapePaint, LinearGradientSpansTheBoxOnWholePixels) {
  const auto paint = vector::prepare_paint(black_to_white(), kBox, kBox);
  const auto &g = std::get<vector::ShapePaint::Gradient>(paint.kind);
  EXPECT_FLOAT_EQ(g.scale, 1);
  EXPECT_FLOAT_EQ(g.angle, 0);
  // The ramp is measured at the pixel's corner: the centre of column x gets x / 100.
  EXPECT_FLOAT_EQ(sample_r(paint, 0.5, 25), 0);
  EXPECT_NEAR(sample_r(paint, 99.5, 25), 0.99, 1e-6);
  EXPECT_FLOAT_EQ(sample_r(paint, 100.5, 25), 1);
  EXPECT_NEAR(sample_r(paint, 50.5, 25), 0.5, 1e-6);
  // Not aligned: the render rectangle is the box.
  GradientFill loose = black_to_white();
  loose.align = false;
  const auto wide = vector::prepare_paint(loose, kBox, {0, 0, 200, 50});
  EXPECT_NEAR(sample_r(wide, 100.5, 25), 0.5, 1e-6);
}

TEST(ShapePaint, StopsSortedMidpointsAndOpacity) {
  GradientFill g = black_to_white();
  g.stops = {{1, rgb(1, 1, 1)}, {0, rgb(0, 0, 0)}};
  EXPECT_NEAR(sample_r(vector::prepare_paint(g, kBox, kBox), 25.5, 0), 0.25, 1e-6);
  // Midpoint 0.25: the halfway colour sits a quarter of the way along.
  g.midpoints = {0.25f};
  EXPECT_NEAR(sample_r(vector::prepare_paint(g, kBox, kBox), 25.5, 0), 0.5, 1e-6);
  g.midpoints = {0.0f}; // acts as 0.05
  GradientFill low = g;
  low.midpoints = {0.05f};
  EXPECT_FLOAT_EQ(sample_r(vector::prepare_paint(g, kBox, kBox), 3.5, 0),
                  sample_r(vector::prepare_paint(low, kBox, kBox), 3.5, 0));
  // Equal locations switch abruptly.
  GradientFill hard;
  hard.align = true;
  hard.stops = {{0.5f, rgb(0, 0, 0)}, {0.5f, rgb(1, 1, 1)}};
  EXPECT_FLOAT_EQ(sample_r(vector::prepare_paint(hard, kBox, kBox), 49.5, 0), 0);
  EXPECT_FLOAT_EQ(sample_r(vector::prepare_paint(hard, kBox, kBox), 51.5, 0), 1);
  GradientFill fade = black_to_white();
  fade.opacity_stops = {{0, 1}, {1, 0}};
  EXPECT_NEAR(vector::sample_paint(vector::prepare_paint(fade, kBox, kBox), 75.5, 0)[3], 0.25,
              1e-6);
}

TEST(ShapePaint, OtherStylesAndReverse) {
  GradientFill g = black_to_white();
  g.style = GradientStyle::Radial;
  const geom::Rect square{0, 0, 100, 100};
  const auto radial = vector::prepare_paint(g, square, square);
  EXPECT_FLOAT_EQ(sample_r(radial, 50, 50), 0);
  EXPECT_NEAR(sample_r(radial, 50, 25), 0.5, 1e-6); // radius: half the box along the angle
  g.reverse = true;
  EXPECT_FLOAT_EQ(sample_r(vector::prepare_paint(g, square, square), 50, 50), 1);
  g = black_to_white();
  g.style = GradientStyle::Reflected;
  const auto reflected = vector::prepare_paint(g, square, square);
  EXPECT_NEAR(sample_r(reflected, 25, 50), sample_r(reflected, 76, 50), 1e-6);
}

TEST(ShapePaint, DitherIsStableAndSmall) {
  GradientFill g = black_to_white();
  g.dither = true;
  const auto dithered = vector::prepare_paint(g, kBox, kBox);
  const auto plain = vector::prepare_paint(black_to_white(), kBox, kBox);
  bool varies = false;
  for (int x = 10; x < 40; ++x) {
    const float d = sample_r(dithered, x + 0.5, 7.5), p = sample_r(plain, x + 0.5, 7.5);
    EXPECT_LE(std::abs(d - p), 0.5f / 255 + 1e-6f);
    EXPECT_EQ(d, sample_r(dithered, x + 0.5, 7.5));
    varies = varies || d != p;
  }
  EXPECT_TRUE(varies);
}

} // namespace
