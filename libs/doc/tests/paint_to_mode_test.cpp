#include "doc/paint_to_mode.hpp"

#include "color/mode_conversion.hpp"

#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using doc::Color;

Color rgb(float r, float g, float b) { return Color{ColorMode::Rgb, {r, g, b, 0}, 0.5f}; }

Color converted(const Color &c, ColorMode target) { return color::convert_color_mode(c, target); }

TEST(FillToMode, SolidConvertsAndRgbLikeStaysEqual) {
  const doc::Fill solid = doc::SolidFill{rgb(0.2f, 0.4f, 0.6f)};
  EXPECT_EQ(doc::fill_to_mode(solid, ColorMode::Rgb), solid);
  EXPECT_EQ(doc::fill_to_mode(solid, ColorMode::Indexed), solid);
  EXPECT_EQ(doc::fill_to_mode(solid, ColorMode::Multichannel), solid);
  const auto cmyk = doc::fill_to_mode(solid, ColorMode::Cmyk);
  EXPECT_EQ(std::get<doc::SolidFill>(cmyk).color,
            converted(rgb(0.2f, 0.4f, 0.6f), ColorMode::Cmyk));
}

TEST(FillToMode, GradientConvertsOnlyStopColours) {
  doc::GradientFill g;
  g.stops = {{0.1f, rgb(1, 0, 0)}, {0.9f, rgb(0, 0, 1)}};
  g.opacity_stops = {{0, 1}, {1, 0.25f}};
  g.midpoints = {0.3f};
  g.angle = 33;
  g.dither = true;
  const auto out = std::get<doc::GradientFill>(doc::fill_to_mode(g, ColorMode::Lab));
  ASSERT_EQ(out.stops.size(), 2u);
  EXPECT_EQ(out.stops[0].position, 0.1f);
  EXPECT_EQ(out.stops[0].color, converted(rgb(1, 0, 0), ColorMode::Lab));
  EXPECT_EQ(out.stops[1].color, converted(rgb(0, 0, 1), ColorMode::Lab));
  doc::GradientFill rest = out;
  rest.stops = g.stops;
  EXPECT_EQ(rest, g);

  const doc::GradientFill empty;
  EXPECT_EQ(doc::fill_to_mode(empty, ColorMode::Cmyk), doc::Fill{empty});
}

TEST(FillToMode, PatternIsUnchanged) {
  doc::PatternFill p{"Bubbles", 2, "pat-1", 45, true, {3, 4}};
  EXPECT_EQ(doc::fill_to_mode(p, ColorMode::Grayscale), doc::Fill{p});
}

doc::Gradient two_stop_gradient() {
  doc::Gradient g;
  g.stops = {{0, rgb(0, 0, 0)}, {0.4f, rgb(1, 1, 1)}};
  g.opacity_stops = {{0.2f, 0.7f}};
  return g;
}

TEST(EffectToMode, ConvertsEveryColourOfEachKind) {
  const auto target = ColorMode::Cmyk;
  const Color red = rgb(1, 0, 0), blue = rgb(0, 0, 1);

  doc::DropShadow shadow;
  shadow.fx.color = red;
  shadow.fx.distance = 9;
  const auto s = std::get<doc::DropShadow>(doc::effect_to_mode(shadow, target));
  EXPECT_EQ(s.fx.color, converted(red, target));
  EXPECT_EQ(s.fx.distance, 9);

  doc::OuterGlow glow;
  glow.fx.paint = two_stop_gradient();
  const auto g = std::get<doc::OuterGlow>(doc::effect_to_mode(glow, target));
  const auto &stops = std::get<doc::Gradient>(g.fx.paint).stops;
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].position, 0.4f);
  EXPECT_EQ(stops[1].color, converted(rgb(1, 1, 1), target));
  EXPECT_EQ(std::get<doc::Gradient>(g.fx.paint).opacity_stops, two_stop_gradient().opacity_stops);

  doc::Stroke stroke;
  stroke.fx.paint = red;
  EXPECT_EQ(std::get<Color>(std::get<doc::Stroke>(doc::effect_to_mode(stroke, target)).fx.paint),
            converted(red, target));

  doc::Bevel bevel;
  bevel.highlight_color = red;
  bevel.shadow_color = blue;
  bevel.contour = doc::BevelContour{};
  bevel.texture = doc::BevelTexture{};
  bevel.texture->name = "t";
  const auto b = std::get<doc::BevelEmboss>(doc::effect_to_mode(doc::BevelEmboss{bevel}, target));
  EXPECT_EQ(b.fx.highlight_color, converted(red, target));
  EXPECT_EQ(b.fx.shadow_color, converted(blue, target));
  EXPECT_EQ(b.fx.contour, bevel.contour);
  EXPECT_EQ(b.fx.texture, bevel.texture);
}

TEST(EffectToMode, PatternsAndSameModeColoursComeBackIdentical) {
  doc::PatternOverlay pattern;
  pattern.name = "p";
  pattern.scale = 2;
  const doc::Effect overlay = pattern;
  EXPECT_EQ(doc::effect_to_mode(overlay, ColorMode::Lab), overlay);
  doc::InnerGlow pattern_glow;
  pattern_glow.fx.paint = doc::FxPatternPaint{"p", "id", 1};
  const doc::Effect glow = pattern_glow;
  EXPECT_EQ(doc::effect_to_mode(glow, ColorMode::Lab), glow);
  doc::ColorOverlay colour_overlay;
  colour_overlay.color = rgb(0.1f, 0.2f, 0.3f);
  const doc::Effect colour = colour_overlay;
  EXPECT_EQ(doc::effect_to_mode(colour, ColorMode::Rgb), colour);
  EXPECT_EQ(doc::effect_to_mode(colour, ColorMode::Indexed), colour);
  const doc::Effect empty_gradient = doc::GradientOverlay{};
  EXPECT_EQ(doc::effect_to_mode(empty_gradient, ColorMode::Cmyk), empty_gradient);
}

} // namespace
