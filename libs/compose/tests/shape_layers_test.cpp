// Shape layers in the layer stack: a stroked shape composited as fill and stroke apart, and
// shapes keyed in the caches by what they are drawn from.
#include "compose/effects_cache.hpp"
#include "compose/render_context_fingerprint.hpp"
#include "compose/render_entry.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"
#include "test_layers.hpp"
#include "vector/shape_render.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

doc::Color rgb(float r, float g, float b) { return doc::Color{ColorMode::Rgb, {r, g, b, 0}, 1}; }

doc::Path box(double x0, double y0, double x1, double y1) {
  doc::Path path;
  path.subpaths.push_back(
      {true, {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)}, {}});
  return path;
}

// A red box [10, 30)^2 with a blue stroke of width 2 centred on its edge; with `stored`, the
// rendering of fill and stroke together that a shape read from a file carries.
doc::Layer stroked_box(bool stored = false) {
  doc::ShapeContent shape;
  shape.path = box(10, 10, 30, 30);
  shape.fill = doc::SolidFill{rgb(1, 0, 0)};
  shape.stroke = doc::ShapeStroke{};
  shape.stroke->width = 2;
  shape.stroke->paint = doc::SolidFill{rgb(0, 0, 1)};
  if (stored)
    shape.cache = vector::rasterize_path_to_surface(
        shape, {ColorMode::Rgb, SampleFormat::F32, true}, {0, 0, 40, 40});
  return doc::new_layer("shape", std::move(shape));
}

doc::Layer green_clipped() {
  raster::Surface surface = raster::new_surface({ColorMode::Rgb, SampleFormat::F32, true});
  std::vector<float> green(40 * 40 * 4, 0.0f);
  for (std::size_t i = 0; i < green.size(); i += 4)
    green[i + 1] = green[i + 3] = 1;
  raster::write_rect_f32(surface, {0, 0, 40, 40}, green);
  doc::Layer layer = doc::new_layer("green", doc::RasterContent{std::move(surface)});
  layer.clipped = true;
  return layer;
}

Pixel pixel_at(const RgbaImage &image, std::int32_t x, std::int32_t y) {
  return image.pixels[static_cast<std::size_t>(y) * image.width() + static_cast<std::size_t>(x)];
}

class StrokedShapeWithClippedLayer : public ::testing::TestWithParam<bool> {};

// The clipped layer shows through the fill only; the stroke lies over it, also where it leaves
// the fill.
TEST_P(StrokedShapeWithClippedLayer, ClipsToTheFillAndLaysTheStrokeOver) {
  doc::Document d = doc::new_document("d", 40, 40, ColorMode::Rgb, SampleFormat::F32);
  d.layers = {stroked_box(true), green_clipped()};
  if (GetParam()) { // through the effects renderer: a shadow hidden beneath the opaque shape
    doc::Shadow shadow;
    shadow.size = 1;
    d.layers[0].effects.items = {doc::DropShadow{shadow}};
  }
  (void)purge_effects_cache();
  const RgbaImage image = render_document_full(d);
  const Pixel green{0, 1, 0, 1}, blue{0, 0, 1, 1}, clear{0, 0, 0, 0};
  for (const auto &[x, expected] : std::vector<std::pair<std::int32_t, Pixel>>{
           {20, green}, {12, green}, {10, blue}, {9, blue}, {30, blue}, {5, clear}, {35, clear}}) {
    const Pixel p = pixel_at(image, x, 20);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(p[k], expected[k], 1e-4f) << "x " << x << " channel " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutEffects, StrokedShapeWithClippedLayer, ::testing::Bool());

TEST(ShapeFingerprint, FollowsWhatTheShapeIsDrawnFrom) {
  const doc::Layer base = stroked_box();
  const std::uint64_t key = layer_cache_key(base);
  EXPECT_EQ(layer_cache_key(doc::Layer(base)), key);
  const std::vector<std::pair<const char *, std::function<void(doc::ShapeContent &)>>> edits = {
      {"path", [](doc::ShapeContent &s) { s.path.subpaths[0].knots[0].anchor.x = 11; }},
      {"fill", [](doc::ShapeContent &s) { s.fill = doc::SolidFill{rgb(1, 1, 0)}; }},
      {"no fill", [](doc::ShapeContent &s) { s.fill.reset(); }},
      {"stroke width", [](doc::ShapeContent &s) { s.stroke->width = 3; }},
      {"no stroke", [](doc::ShapeContent &s) { s.stroke.reset(); }},
      {"live shape", [](doc::ShapeContent &s) { s.live = doc::LiveShape{doc::LiveShape::Rect{}}; }},
  };
  for (const auto &[name, edit] : edits) {
    doc::Layer changed = base;
    edit(std::get<doc::ShapeContent>(changed.content));
    EXPECT_NE(layer_cache_key(changed), key) << name;
  }
}

TEST(ShapeFingerprint, EditedPathWithinTheSameBoundsGetsFreshEffects) {
  doc::Document d = doc::new_document("d", 40, 40, ColorMode::Rgb, SampleFormat::F32);
  doc::Layer layer = stroked_box();
  std::get<doc::ShapeContent>(layer.content).stroke.reset(); // drawn from its path alone
  doc::Shadow shadow;
  shadow.size = 2;
  layer.effects.items = {doc::DropShadow{shadow}};
  d.layers = {layer};
  (void)purge_effects_cache();
  const auto before = cached_layer_effects(d.layers[0], {}, *new_render_context(d));
  // A triangle with the box's bounds: same effect region, other pixels.
  auto &path = std::get<doc::ShapeContent>(d.layers[0].content).path;
  path.subpaths[0].knots.pop_back();
  const auto after = cached_layer_effects(d.layers[0], {}, *new_render_context(d));
  EXPECT_EQ(after->region, before->region);
  EXPECT_NE(after->shape, before->shape);
  (void)purge_effects_cache();
}

} // namespace
} // namespace compose
