#include "compose/lab_composite.hpp"

#include "color/mode_conversion.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kNeutral = 128.0f / 255;
const geom::IntRect kRect{0, 0, 4, 2};

raster::Surface lab_surface(float l, float a, float b, float alpha, bool with_alpha = true,
                            color::SampleFormat sample = color::SampleFormat::F32) {
  raster::Surface s = raster::new_surface({color::ColorMode::Lab, sample, with_alpha});
  std::vector<float> px;
  for (int i = 0; i < kRect.width() * kRect.height(); ++i) {
    px.insert(px.end(), {l, a, b});
    if (with_alpha)
      px.push_back(alpha);
  }
  raster::write_rect_f32(s, kRect, px);
  return s;
}

doc::Layer raster_layer(raster::Surface s) {
  return doc::new_layer("pixels", doc::RasterContent{std::move(s)});
}

doc::Layer adjustment_layer(doc::Adjustment a) {
  return doc::new_layer("adjust", doc::AdjustmentContent{std::move(a)});
}

doc::Layer group(std::vector<doc::Layer> children, doc::BlendMode mode) {
  doc::Layer g = doc::new_layer("group", doc::GroupContent{std::move(children), false, {}});
  g.blend = mode;
  return g;
}

doc::Document lab_document(std::vector<doc::Layer> layers) {
  doc::Document d = doc::new_document("lab", 4, 2, color::ColorMode::Lab, color::SampleFormat::U8);
  d.layers = std::move(layers);
  return d;
}

bool plans(const std::vector<doc::Layer> &layers) {
  std::vector<compose::NativeLabStep> plan;
  return compose::plan_native_lab(layers, color::SampleFormat::U8, true, plan, 0);
}

doc::Levels lab_levels() {
  doc::Levels levels;
  levels.space = doc::AdjustmentSpace::Lab;
  levels.per_channel[0].out_white = 0.5f;
  return levels;
}

TEST(NativeLab, PlanAcceptsPlainStacksAndDeclinesTheRest) {
  const auto base = raster_layer(lab_surface(0.5f, kNeutral, kNeutral, 1));
  EXPECT_TRUE(plans({base, adjustment_layer(lab_levels())}));

  auto multiply = base;
  multiply.blend = doc::BlendMode::Multiply;
  auto clipped = base;
  clipped.clipped = true;
  auto feathered = base;
  feathered.mask = doc::new_mask_reveal_all();
  feathered.mask->feather = 2;
  doc::Levels rgb_levels;
  const auto text = doc::new_layer("text", doc::TextContent{});
  auto faded_group = group({base}, doc::BlendMode::PassThrough);
  faded_group.opacity = 0.99f;
  for (const auto &bad :
       {multiply, clipped, feathered, adjustment_layer(rgb_levels), text, faded_group,
        group({adjustment_layer(lab_levels())}, doc::BlendMode::Normal)})
    EXPECT_FALSE(plans({base, bad})) << bad.name;

  // Hidden layers of any kind do not count; pass-through groups hold adjustments.
  auto hidden = text;
  hidden.visible = false;
  EXPECT_TRUE(
      plans({base, hidden, group({adjustment_layer(lab_levels())}, doc::BlendMode::PassThrough)}));
}

TEST(NativeLab, NestingLimit) {
  const auto nest = [](int levels) {
    doc::Layer inner = raster_layer(lab_surface(0.5f, kNeutral, kNeutral, 1));
    for (int i = 0; i < levels; ++i)
      inner = group({inner}, doc::BlendMode::PassThrough);
    return inner;
  };
  EXPECT_TRUE(plans({nest(64)}));
  EXPECT_FALSE(plans({nest(65)}));
}

TEST(NativeLab, RenderOnlyWithAnAdjustmentAndFlattenAlways) {
  const auto plain = lab_document({raster_layer(lab_surface(0.5f, kNeutral, kNeutral, 1))});
  EXPECT_FALSE(compose::render_native_lab(plain, kRect, 1));
  const color::PixelFormat lab8{color::ColorMode::Lab, color::SampleFormat::U8, true};
  EXPECT_TRUE(compose::flatten_native_lab(plain, kRect, lab8, false));
  EXPECT_FALSE(compose::flatten_native_lab(
      plain, kRect, {color::ColorMode::Rgb, color::SampleFormat::U8, true}, false));

  auto adjusted = plain;
  adjusted.layers.push_back(adjustment_layer(lab_levels()));
  const auto image = compose::render_native_lab(adjusted, kRect, 1);
  ASSERT_TRUE(image);
  const color::Rgb expected = color::lab_to_rgb(25, 0, 0); // L 50 halved
  EXPECT_NEAR(image->pixels[5][0], expected[0], 1e-3f);
  EXPECT_EQ(image->pixels[5][3], 1.0f);
}

TEST(NativeLab, AdjustmentStepsMixByCoverageAndSkipEmptyPixels) {
  auto half = adjustment_layer(doc::Threshold{0.5f});
  half.mask = doc::new_mask();
  half.mask->density = 0.5f; // coverage 1 - (1 - 0) * 0.5 everywhere
  // Steps borrow the layers, which must outlive the plan.
  const std::vector<doc::Layer> layers{raster_layer(lab_surface(0.5f, 0.3f, 0.7f, 1)), half};
  std::vector<compose::NativeLabStep> plan;
  ASSERT_TRUE(compose::plan_native_lab(layers, color::SampleFormat::U8, true, plan, 0));
  std::vector<float> out;
  compose::NativeScratch scratch;
  compose::composite_native_lab(plan, kRect, out, scratch);
  // Threshold: 0.5 rounds to 128 >= 128 -> 1; half way from 0.5 is 0.75.
  EXPECT_NEAR(out[0], 0.75f, 1e-6f);
  EXPECT_NEAR(out[1], (0.3f + kNeutral) / 2, 1e-6f);
  // Over nothing the adjustment leaves the transparent neutral pixel alone.
  plan.erase(plan.begin());
  compose::composite_native_lab(plan, kRect, out, scratch);
  EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 4)),
            (std::vector<float>{0, kNeutral, kNeutral, 0}));
  // 0.498 rounds to 127: black.
  const auto op = compose::native_lab_adjustment(doc::Threshold{0.5f}, color::SampleFormat::U8);
  float lab[3] = {0.498f, 0.1f, 0.9f};
  (*op)(lab);
  EXPECT_EQ(lab[0], 0.0f);
  EXPECT_EQ(lab[2], kNeutral);
}

TEST(NativeLab, SurfacesOutsideTheRectAndFlattenOntoWhite) {
  const geom::IntRect away{100, 100, 104, 102};
  std::vector<compose::NativeLabStep> plan;
  // Tiles elsewhere, transparent default: nothing.
  const std::vector<doc::Layer> painted{raster_layer(lab_surface(0.9f, 0.2f, 0.2f, 1))};
  ASSERT_TRUE(compose::plan_native_lab(painted, color::SampleFormat::U8, true, plan, 0));
  std::vector<float> out;
  compose::NativeScratch scratch;
  compose::composite_native_lab(plan, away, out, scratch);
  EXPECT_EQ(out[3], 0.0f);
  // No alpha, no tiles: the default colour at the step's opacity.
  auto flat = raster_layer(
      raster::new_surface_filled({color::ColorMode::Lab, color::SampleFormat::F32, false},
                                 std::vector<float>{0.4f, 0.6f, 0.5f}));
  flat.opacity = 0.5f;
  plan.clear();
  const std::vector<doc::Layer> flat_layers{flat};
  ASSERT_TRUE(compose::plan_native_lab(flat_layers, color::SampleFormat::U8, true, plan, 0));
  compose::composite_native_lab(plan, away, out, scratch);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[3], 0.5f);
  // Flattening transparent pixels onto white gives white with neutral a and b.
  const auto doc = lab_document({raster_layer(lab_surface(0.2f, 0.2f, 0.2f, 0))});
  const auto white = compose::flatten_native_lab(
      doc, kRect, {color::ColorMode::Lab, color::SampleFormat::F32, false}, true);
  ASSERT_TRUE(white);
  const auto px = raster::read_rect_f32(*white, {0, 0, 1, 1});
  EXPECT_EQ(px, (std::vector<float>{1, kNeutral, kNeutral}));
}

} // namespace
