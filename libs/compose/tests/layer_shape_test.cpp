#include "compose/layer_pixels.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

const geom::IntRect kRect{0, 0, 32, 32};

float at(const Coverage &c, std::int32_t x, std::int32_t y) {
  return c[static_cast<std::size_t>(y * kRect.width() + x)];
}

// The context fields the shape reads, over kRect.
struct Context : CompositeContext {
  Context() {
    canvas = kRect;
    sample = SampleFormat::F32;
  }
};

void put_alpha(raster::Surface &s, std::int32_t x, std::int32_t y, float alpha) {
  raster::write_rect_f32(s, {x, y, x + 1, y + 1}, std::vector<float>{1, 1, 1, alpha});
}

// A filled box [10.5, 20) x [10, 20) with a stored rendering that shows alpha 0.5 at (25, 15)
// and 0.25 at (9, 15), both outside the path.
doc::Layer filled_box() {
  doc::ShapeContent shape;
  shape.path.subpaths.push_back(
      {true, {corner(10.5, 10), corner(20, 10), corner(20, 20), corner(10.5, 20)}, {}});
  shape.fill = doc::SolidFill{};
  raster::Surface stored = raster::new_surface(kRgbaF32);
  put_alpha(stored, 25, 15, 0.5f);
  put_alpha(stored, 9, 15, 0.25f);
  shape.cache = std::move(stored);
  return doc::new_layer("box", std::move(shape));
}

doc::ShapeContent &shape_of(doc::Layer &layer) {
  return std::get<doc::ShapeContent>(layer.content);
}

TEST(LayerShapeForEffects, TransparencyShapesDecideBetweenMasksAndPixels) {
  raster::Surface surface = raster::new_surface(kRgbaF32);
  raster::write_rect_f32(surface, {4, 4, 8, 8}, std::vector<float>(4 * 4 * 4, 0.5f));
  doc::Layer layer = doc::new_layer("half", doc::RasterContent{std::move(surface)});
  Context context;

  layer.advanced.transparencyShapes = false; // the whole area, not the half-transparent pixels
  Coverage shape = layer_shape_for_effects(layer, kRect, context);
  ASSERT_EQ(shape.size(), 32u * 32u);
  EXPECT_EQ(at(shape, 0, 0), 1.0f);
  EXPECT_EQ(at(shape, 5, 5), 1.0f);
  layer.mask = doc::new_mask(); // hides everything, at density 0.5 lets half through
  layer.mask->density = 0.5f;
  shape = layer_shape_for_effects(layer, kRect, context);
  EXPECT_FLOAT_EQ(at(shape, 0, 0), 0.5f);

  layer.advanced.transparencyShapes = true;
  shape = layer_shape_for_effects(layer, kRect, context);
  EXPECT_FLOAT_EQ(at(shape, 5, 5), 0.25f);
  EXPECT_EQ(at(shape, 0, 0), 0.0f);

  const doc::Layer adjustment = doc::new_layer("a", doc::AdjustmentContent{});
  EXPECT_EQ(layer_shape_for_effects(adjustment, kRect, context), Coverage(32 * 32, 0.0f));
}

TEST(LayerShapeForEffects, FillOnlyShapeMergesItsPathWithItsStoredRendering) {
  Context context;
  const doc::Layer layer = filled_box();
  const Coverage shape = layer_shape_for_effects(layer, kRect, context);
  EXPECT_EQ(at(shape, 15, 15), 1.0f);         // fully inside the path
  EXPECT_FLOAT_EQ(at(shape, 25, 15), 0.5f);   // the stored rendering alone
  EXPECT_FLOAT_EQ(at(shape, 10, 15), 0.375f); // path 0.5 faded by the stored 0.25 beside it
  EXPECT_FLOAT_EQ(at(shape, 10, 12), 0.5f);   // path 0.5, nothing stored nearby
  EXPECT_EQ(at(shape, 5, 5), 0.0f);
}

TEST(LayerShapeForEffects, ShapesNotDrawnFromTheirPathUseTheirPixels) {
  struct Case {
    const char *name;
    std::function<void(doc::Layer &)> change;
    float at_15_15; // inside the path
    float at_25_15; // stored rendering only
  };
  const std::vector<Case> cases = {
      {"masked path", [](doc::Layer &l) { l.mask = doc::new_mask(), l.mask->density = 0.5f; }, 0.5f,
       0.25f},
      {"stroke of width 0", [](doc::Layer &l) { shape_of(l).stroke.emplace().width = 0; }, 1, 0.5f},
      {"stroked", [](doc::Layer &l) { shape_of(l).stroke = doc::ShapeStroke{}; }, 0, 0.5f},
      {"inverted", [](doc::Layer &l) { shape_of(l).path.inverted = true; }, 0, 0.5f},
      {"no fill", [](doc::Layer &l) { shape_of(l).fill.reset(); }, 0, 0.5f},
      {"no anchors", [](doc::Layer &l) { shape_of(l).path.subpaths[0].knots.clear(); }, 0, 0.5f},
  };
  Context context;
  for (const Case &c : cases) {
    doc::Layer layer = filled_box();
    c.change(layer);
    const Coverage shape = layer_shape_for_effects(layer, kRect, context);
    EXPECT_FLOAT_EQ(at(shape, 15, 15), c.at_15_15) << c.name;
    EXPECT_FLOAT_EQ(at(shape, 25, 15), c.at_25_15) << c.name;
  }
}

doc::Color rgba(float a) { return doc::Color{ColorMode::Rgb, {0.2f, 0.4f, 0.6f, 0}, a}; }

doc::GradientFill gradient(float colour_alpha, float opacity) {
  doc::GradientFill g;
  g.stops = {{0, rgba(1)}, {1, rgba(colour_alpha)}};
  g.opacity_stops = {{0, 1}, {1, opacity}};
  return g;
}

TEST(IsOpaquePlainFill, OnlyOpaqueFillsInPlainNormalCompositing) {
  struct Case {
    const char *name;
    std::function<void(doc::Layer &)> change;
    ColorMode mode;
    bool expected;
  };
  const auto set_fill = [](doc::Fill f) {
    return [f](doc::Layer &l) { std::get<doc::FillContent>(l.content).fill = f; };
  };
  doc::BlendIf narrowed;
  doc::set_blend_if_channel(narrowed.ranges, 0, {{{10, 10}, {255, 255}}, {}});
  const std::vector<Case> cases = {
      {"opaque solid", [](doc::Layer &) {}, ColorMode::Rgb, true},
      {"half solid", set_fill(doc::SolidFill{rgba(0.5f)}), ColorMode::Rgb, false},
      {"opaque gradient", set_fill(gradient(1, 1)), ColorMode::Rgb, true},
      {"gradient colour alpha", set_fill(gradient(0.9f, 1)), ColorMode::Rgb, false},
      {"gradient opacity stop", set_fill(gradient(1, 0.5f)), ColorMode::Rgb, false},
      {"pattern", set_fill(doc::PatternFill{}), ColorMode::Rgb, false},
      {"current fill cache",
       [](doc::Layer &l) {
         l.fill_cache.emplace(std::get<doc::FillContent>(l.content).fill,
                              raster::new_surface(kRgbaF32));
       },
       ColorMode::Rgb, false},
      {"stale fill cache",
       [](doc::Layer &l) {
         l.fill_cache.emplace(doc::SolidFill{rgba(0.5f)}, raster::new_surface(kRgbaF32));
       },
       ColorMode::Rgb, true},
      {"hidden", [](doc::Layer &l) { l.visible = false; }, ColorMode::Rgb, false},
      {"clipped", [](doc::Layer &l) { l.clipped = true; }, ColorMode::Rgb, false},
      {"multiply", [](doc::Layer &l) { l.blend = color::BlendMode::Multiply; }, ColorMode::Rgb,
       false},
      {"opacity", [](doc::Layer &l) { l.opacity = 0.9f; }, ColorMode::Rgb, false},
      {"fill opacity", [](doc::Layer &l) { l.fill_opacity = 0.9f; }, ColorMode::Rgb, false},
      {"layer mask", [](doc::Layer &l) { l.mask = doc::new_mask(); }, ColorMode::Rgb, false},
      {"disabled layer mask",
       [](doc::Layer &l) { l.mask = doc::new_mask(), l.mask->enabled = false; }, ColorMode::Rgb,
       true},
      {"vector mask", [](doc::Layer &l) { l.vector_mask = doc::VectorMask{}; }, ColorMode::Rgb,
       false},
      {"effect", [](doc::Layer &l) { l.effects.items = {doc::ColorOverlay{}}; }, ColorMode::Rgb,
       false},
      {"effects switched off",
       [](doc::Layer &l) { l.effects.items = {doc::ColorOverlay{}}, l.effects.enabled = false; },
       ColorMode::Rgb, true},
      {"excluded channel", [](doc::Layer &l) { l.excluded_channels = 2; }, ColorMode::Rgb, false},
      {"blend-if in RGB", [&](doc::Layer &l) { l.blend_if = narrowed; }, ColorMode::Rgb, false},
      {"blend-if in CMYK", [&](doc::Layer &l) { l.blend_if = narrowed; }, ColorMode::Cmyk, true},
      {"raster", [](doc::Layer &l) { l.content = doc::RasterContent{}; }, ColorMode::Rgb, false},
  };
  for (const Case &c : cases) {
    doc::Layer layer = doc::new_layer("fill", doc::FillContent{doc::SolidFill{rgba(1)}});
    c.change(layer);
    EXPECT_EQ(is_opaque_plain_fill(layer, c.mode), c.expected) << c.name;
  }
}

} // namespace
} // namespace compose
