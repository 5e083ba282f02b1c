#include "compose/effect_paint.hpp"

#include "raster/surface.hpp"

#include <gtest/gtest.h>

namespace compose::effects {
namespace {

using psblend::Pixel;

const color::Color kRed{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
const color::Color kBlue{color::ColorMode::Rgb, {0, 0, 1, 0}, 1};

doc::Gradient red_to_blue() {
  doc::Gradient g;
  g.stops = {{0, kRed}, {1, kBlue}};
  return g;
}

TEST(PaintGlow, GradientRunsAlongTheStrength) {
  RenderContext context(nullptr, kPreviewTileBudget, color::ColorMode::Rgb);
  doc::Glow glow;
  glow.common = {true, color::BlendMode::Normal, 1};
  glow.paint = red_to_blue();
  glow.range = 0.5f;
  const geom::IntRect rect{0, 0, 4, 1};
  std::vector<Pixel> buffer(4, Pixel{0, 0, 0, 0});
  const std::vector<float> strength = {1.0f, 0.25f, 0.1f, 0.0f};
  paint_glow(buffer, strength, glow, rect, {0, 0}, rect, context);
  // The strongest part of the glow is the gradient's end (blue), its fading rim the start (red).
  EXPECT_EQ(buffer[0], (Pixel{0, 0, 1, 1}));
  EXPECT_FLOAT_EQ(buffer[1][3], 1.0f); // opaque from strength 1 / gain
  EXPECT_FLOAT_EQ(buffer[1][2], 0.25f);
  EXPECT_FLOAT_EQ(buffer[2][3], 0.4f);       // 0.1 * gain 4
  EXPECT_LT(buffer[2][2], buffer[1][2]);     // the fading rim runs towards the start
  EXPECT_EQ(buffer[3], (Pixel{0, 0, 0, 0})); // no strength: untouched
}

TEST(Paint, ColourGradientAndMissingPattern) {
  RenderContext context(nullptr, kPreviewTileBudget, color::ColorMode::Rgb);
  const geom::IntRect rect{10, 0, 14, 1};
  std::vector<Pixel> buffer(4, Pixel{1, 1, 1, 1});
  const std::vector<float> strength = {1, 1, 0.5f, -1};
  paint(buffer, strength, kRed, rect, {0, 0}, rect, color::BlendMode::Normal, 1, context);
  EXPECT_EQ(buffer[0], (Pixel{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(buffer[2][1], 0.5f);
  EXPECT_EQ(buffer[3], (Pixel{1, 1, 1, 1}));

  std::vector<Pixel> ramp(4, Pixel{0, 0, 0, 0});
  paint(ramp, std::vector<float>(4, 1.0f), doc::FxPaint{red_to_blue()}, rect, {0, 0}, rect,
        color::BlendMode::Normal, 1, context);
  EXPECT_EQ(ramp[0][0], 1.0f); // first column: t = 0
  EXPECT_GT(ramp[3][2], 0.7f);

  std::vector<Pixel> untouched(4, Pixel{0.2f, 0.2f, 0.2f, 1});
  paint(untouched, std::vector<float>(4, 1.0f), doc::FxPaint{doc::FxPatternPaint{"x", "y", 1}},
        rect, {0, 0}, rect, color::BlendMode::Normal, 1, context);
  EXPECT_EQ(untouched, std::vector<Pixel>(4, Pixel{0.2f, 0.2f, 0.2f, 1}));
}

TEST(PaintPattern, SolidTilePaintsItsColour) {
  const color::PixelFormat format{color::ColorMode::Rgb, color::SampleFormat::F32, true};
  doc::Pattern p;
  p.id = "p";
  p.width = 2;
  p.height = 1;
  p.surface = raster::new_surface_filled(format, std::vector<float>{1, 0, 0, 1});
  RenderContext context(std::make_shared<const std::vector<doc::Pattern>>(std::vector{p}),
                        kPreviewTileBudget, color::ColorMode::Rgb);
  const geom::IntRect rect{0, 0, 3, 1};
  std::vector<Pixel> buffer(3, Pixel{0, 0, 0, 0});
  paint(buffer, std::vector<float>(3, 1.0f), doc::FxPaint{doc::FxPatternPaint{"", "p", 1}}, rect,
        {0.5, 0}, rect, color::BlendMode::Normal, 1, context);
  EXPECT_EQ(buffer[1], (Pixel{1, 0, 0, 1}));
}

} // namespace
} // namespace compose::effects
