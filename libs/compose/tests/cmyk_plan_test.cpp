#include "compose/cmyk_composite.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

const geom::IntRect kRect{0, 0, 3, 2};

raster::Surface ink_surface(std::array<float, 5> ink) {
  raster::Surface s = raster::new_surface({color::ColorMode::Cmyk, color::SampleFormat::F32, true});
  std::vector<float> px;
  for (int i = 0; i < 6; ++i)
    px.insert(px.end(), ink.begin(), ink.end());
  raster::write_rect_f32(s, kRect, px);
  return s;
}

doc::Layer ink_layer(std::array<float, 5> ink) {
  return doc::new_layer("inks", doc::RasterContent{ink_surface(ink)});
}

doc::Layer adjustment_layer(doc::Adjustment a) {
  return doc::new_layer("adjust", doc::AdjustmentContent{std::move(a)});
}

doc::Layer group(std::vector<doc::Layer> children, doc::BlendMode mode) {
  doc::Layer g = doc::new_layer("group", doc::GroupContent{std::move(children), false, {}});
  g.blend = mode;
  return g;
}

bool walks(const std::vector<doc::Layer> &layers) {
  std::vector<compose::NativeCmykStep> steps;
  return compose::collect_native_cmyk_steps(layers, 0, true, steps, 0);
}

std::vector<float> composite(const std::vector<doc::Layer> &layers) {
  std::vector<compose::NativeCmykStep> steps;
  EXPECT_TRUE(compose::collect_native_cmyk_steps(layers, 0, true, steps, 0));
  std::vector<float> out;
  compose::NativeScratch scratch;
  compose::composite_native_cmyk(steps, 0, kRect, out, scratch);
  return out;
}

TEST(NativeCmyk, WalkerDeclines) {
  const auto base = ink_layer({0.3f, 0, 0, 0, 1});
  doc::Levels rgb_levels;
  doc::Levels cmyk_levels;
  cmyk_levels.space = doc::AdjustmentSpace::Cmyk;
  auto with_effect = base;
  with_effect.effects.items.push_back(doc::Effect{});
  EXPECT_TRUE(walks({base, adjustment_layer(cmyk_levels), adjustment_layer(doc::ColorBalance{})}));
  for (const auto &bad : {adjustment_layer(rgb_levels), adjustment_layer(doc::Vibrance{}),
                          doc::new_layer("text", doc::TextContent{}), with_effect,
                          group({adjustment_layer(doc::Invert{})}, doc::BlendMode::Normal),
                          adjustment_layer(doc::HueSaturation{0, 0, 0, true})})
    EXPECT_FALSE(walks({base, bad})) << bad.name;
  EXPECT_TRUE(walks({base, group({adjustment_layer(doc::Invert{})}, doc::BlendMode::PassThrough)}));
  auto hidden = adjustment_layer(doc::UnsupportedAdjustment{});
  hidden.visible = false;
  EXPECT_TRUE(walks({base, hidden}));
  const auto nest = [&](int levels) {
    doc::Layer inner = base;
    for (int i = 0; i < levels; ++i)
      inner = group({inner}, doc::BlendMode::PassThrough);
    return inner;
  };
  EXPECT_TRUE(walks({nest(64)}));
  EXPECT_FALSE(walks({nest(65)}));
}

TEST(NativeCmyk, BandCompositing) {
  auto half = ink_layer({0.3f, 0.2f, 0.1f, 0.4f, 1});
  half.opacity = 0.5f;
  const auto out = composite({half});
  EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 5)),
            (std::vector<float>{0.3f, 0.2f, 0.1f, 0.4f, 0.5f}));
  // Invert as a native-ink step: 30 % cyan to 70 %, no black to full black.
  const auto inverted = composite({ink_layer({0.3f, 0, 0, 0, 1}), adjustment_layer(doc::Invert{})});
  EXPECT_FLOAT_EQ(inverted[0], 0.7f);
  EXPECT_FLOAT_EQ(inverted[3], 1.0f);
  // Nothing composited yet: the adjustment leaves empty pixels empty.
  const auto empty = composite({adjustment_layer(doc::Invert{})});
  EXPECT_EQ(empty, std::vector<float>(30, 0.0f));
}

TEST(NativeCmyk, EntriesRenderAndFlatten) {
  doc::Document d =
      doc::new_document("cmyk", 3, 2, color::ColorMode::Cmyk, color::SampleFormat::U8);
  d.layers = {ink_layer({0, 0, 0, 0.8f, 0.25f})};
  EXPECT_FALSE(compose::render_native_cmyk(d, kRect, 1)); // no adjustment step
  const auto white = compose::flatten_native_cmyk(
      d, kRect, {color::ColorMode::Cmyk, color::SampleFormat::F32, true}, true);
  ASSERT_TRUE(white);
  const auto px = raster::read_rect_f32(*white, {0, 0, 1, 1});
  EXPECT_NEAR(px[3], 0.2f, 1e-6f);
  EXPECT_EQ(px[4], 1.0f);
  const auto no_alpha = compose::flatten_native_cmyk(
      d, kRect, {color::ColorMode::Cmyk, color::SampleFormat::F32, false}, false);
  EXPECT_FLOAT_EQ(raster::read_rect_f32(*no_alpha, {0, 0, 1, 1})[3], 0.8f);
  EXPECT_FALSE(compose::flatten_native_cmyk(
      d, kRect, {color::ColorMode::Rgb, color::SampleFormat::U8, true}, false));

  d.layers.push_back(adjustment_layer(doc::Invert{}));
  const auto image = compose::render_native_cmyk(d, kRect, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels[0][3], 0.25f);
  auto rgb_doc = d;
  rgb_doc.mode = color::ColorMode::Rgb;
  EXPECT_FALSE(compose::render_native_cmyk(rgb_doc, kRect, 1));
}

} // namespace
