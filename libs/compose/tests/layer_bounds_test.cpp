#include "compose/layer_bounds.hpp"

#include "raster/region.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

using color::ColorMode;

doc::Layer shape_layer(float stroke_width, float stroke_opacity) {
  doc::ShapeContent shape;
  shape.path.subpaths.push_back({true, {corner(10.5, 20.5), corner(30.2, 40.2)}, {}});
  shape.fill = doc::SolidFill{};
  shape.stroke = doc::ShapeStroke{};
  shape.stroke->width = stroke_width;
  shape.stroke->opacity = stroke_opacity;
  return doc::new_layer("shape", shape);
}

const geom::IntRect kBig{-1000, -1000, 1000, 1000};

TEST(LayerBounds, ShapePathPartWithStrokeMargin) {
  EXPECT_EQ(layer_bounds(shape_layer(10.3f, 1), kBig), (geom::IntRect{-1, 9, 42, 52}));
  EXPECT_EQ(layer_bounds(shape_layer(10.3f, 0), kBig), (geom::IntRect{10, 20, 31, 41}));
  EXPECT_EQ(shape_path_pixel_bounds(shape_layer(1, 1)), (geom::IntRect{10, 20, 30, 40}));
}

TEST(LayerBounds, UnboundedAndArtboardCases) {
  doc::Layer raster = doc::new_layer("r", doc::RasterContent{});
  raster.advanced.transparencyShapes = false;
  raster.effects.items.push_back(doc::DropShadow{});
  EXPECT_EQ(layer_bounds(raster, {0, 0, 50, 50}), (geom::IntRect{0, 0, 50, 50}));
  doc::GroupContent board;
  board.artboard = doc::Artboard{{-10, -10, 20, 20}, doc::ArtboardWhite{}, {}};
  const doc::Layer group = doc::new_layer("g", board);
  EXPECT_EQ(layer_bounds(group, {0, 0, 50, 50}), (geom::IntRect{-10, -10, 20, 20}));
  EXPECT_EQ(layer_render_bounds(group, {0, 0, 50, 50}), (geom::IntRect{0, 0, 20, 20}));
  const std::vector<float> opaque{1, 1, 1, 1};
  doc::Layer solid =
      doc::new_layer("s", doc::RasterContent{raster::new_surface_filled(
                              {ColorMode::Rgb, color::SampleFormat::U8, true}, opaque)});
  EXPECT_FALSE(layer_render_bounds(solid, kBig));
  doc::GroupContent holder;
  holder.children.push_back(solid);
  EXPECT_FALSE(layer_render_bounds(doc::new_layer("h", holder), kBig));
}

TEST(LayerBounds, BlendingQueries) {
  doc::Layer l = doc::new_layer("l", doc::RasterContent{});
  l.excluded_channels = 0b101;
  EXPECT_EQ(channel_include_weights(l, ColorMode::Rgb), (std::array<float, 3>{0, 1, 0}));
  EXPECT_FALSE(channel_include_weights(l, ColorMode::Cmyk));
  l.excluded_channels = 0;
  EXPECT_FALSE(channel_include_weights(l, ColorMode::Rgb));
  doc::set_blend_if_channel(l.blend_if.ranges, 1, {{{10, 20}, {255, 255}}, {}});
  EXPECT_TRUE(blend_if_active(l, ColorMode::Rgb));
  EXPECT_FALSE(blend_if_active(l, ColorMode::Lab));
  l.effects.items.push_back(doc::DropShadow{});
  EXPECT_FALSE(plan_layer_effects_query(l, {}));
  doc::Layer deep = doc::new_layer("d", doc::RasterContent{});
  deep.advanced.knockout = doc::Knockout::Deep;
  EXPECT_TRUE(plan_layer_effects_query(deep, {}));
  doc::InnerGlow precise;
  precise.fx.technique = doc::GlowTechnique::Precise;
  const std::vector<doc::Effect> items{doc::ColorOverlay{}, precise};
  EXPECT_FALSE(effects_position_independent(items));
  EXPECT_TRUE(effects_position_independent(std::span(items).first(1)));
}

} // namespace
} // namespace compose
