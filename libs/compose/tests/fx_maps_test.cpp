#include "compose/fx_maps.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

doc::FxCommon off() { return {false, color::BlendMode::Normal, 1}; }

doc::Effect stroke(float size, doc::StrokePosition position, doc::FxPaint paint = color::Color{}) {
  return doc::Stroke{doc::StrokeFx{fx_on(), size, position, std::move(paint)}};
}

doc::Layer layer_with(std::vector<doc::Effect> items) {
  doc::Layer layer;
  layer.content = doc::RasterContent{};
  layer.effects.items = std::move(items);
  return layer;
}

// A 40 x 40 region at (0, 10) covered over document x 10..19, y 20..29.
struct Scene {
  geom::IntRect region{0, 10, 40, 50};
  std::vector<float> coverage = std::vector<float>(40 * 40, 0.0f);
  FxEnv env;
  RenderContext context{nullptr, kPreviewTileBudget, color::ColorMode::Rgb};
  Scene() {
    env.region = region;
    for (int y = 20; y < 30; ++y)
      for (int x = 10; x < 20; ++x)
        coverage[static_cast<std::size_t>((y - 10) * 40 + x)] = 1.0f;
  }
  FxMaps build(const doc::Layer &layer) {
    return effects::build_maps(layer, coverage, region, 120, 30, env, context);
  }
};

TEST(BuildMaps, NoEnabledEffectGivesOnlyTheShape) {
  Scene s;
  doc::Shadow shadow;
  shadow.common = off();
  const FxMaps maps = s.build(layer_with({doc::DropShadow{shadow}}));
  EXPECT_TRUE(maps.maps.empty());
  EXPECT_TRUE(maps.placement.empty());
  EXPECT_TRUE(maps.stroke_frames.empty());
  EXPECT_FALSE(maps.inner_distance || maps.outer_distance || maps.outer_distance_far);
  EXPECT_EQ(maps.shape.values, s.coverage);
  EXPECT_EQ(maps.region, s.region);
}

TEST(BuildMaps, DisabledEffectsTakeNoEntry) {
  Scene s;
  doc::Shadow shadow;
  shadow.common = off();
  doc::Glow glow;
  glow.common = fx_on();
  glow.size = 3;
  doc::Bevel bevel;
  bevel.size = 3;
  bevel.style = doc::BevelStyle::OuterBevel;
  const FxMaps maps =
      s.build(layer_with({doc::DropShadow{shadow}, doc::OuterGlow{glow}, doc::BevelEmboss{bevel}}));
  ASSERT_EQ(maps.maps.size(), 2u);
  EXPECT_EQ(maps.maps[0].size(), 1u);
  EXPECT_EQ(maps.maps[1].size(), 2u);
  EXPECT_EQ(maps.placement, (std::vector<std::uint8_t>{0, 1}));
}

TEST(BuildMaps, StrokesAskForTheFieldsTheirReachNeeds) {
  using P = doc::StrokePosition;
  struct Case {
    std::vector<doc::Effect> items;
    bool near, far;
  };
  const std::vector<Case> cases = {
      {{stroke(10, P::Inside)}, false, false},
      {{stroke(10, P::Outside)}, true, false},
      {{stroke(30, P::Outside)}, false, true},
      {{stroke(10, P::Outside), stroke(30, P::Outside)}, true, true},
      {{stroke(40, P::Center)}, false, true},
      {{stroke(39, P::Center)}, true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Scene s;
    const FxMaps maps = s.build(layer_with(cases[i].items));
    EXPECT_TRUE(maps.inner_distance.has_value()) << i;
    EXPECT_EQ(maps.outer_distance.has_value(), cases[i].near) << i;
    EXPECT_EQ(maps.outer_distance_far.has_value(), cases[i].far) << i;
    EXPECT_FALSE(maps.outer_distance_vector.has_value()) << i; // not a shape layer
  }
}

TEST(BuildMaps, GradientStrokesShareFramesByReach) {
  Scene s;
  const doc::FxPaint gradient = doc::Gradient{};
  const FxMaps maps = s.build(layer_with({stroke(5, doc::StrokePosition::Outside, gradient),
                                          stroke(5, doc::StrokePosition::Outside, gradient),
                                          stroke(5, doc::StrokePosition::Outside)}));
  ASSERT_EQ(maps.stroke_frames.size(), 1u);
  EXPECT_EQ(maps.stroke_frames[0].reach, 5.0f);
  EXPECT_EQ(maps.stroke_frames[0].frame, (geom::IntRect{6, 16, 24, 34}));

  Scene empty;
  std::fill(empty.coverage.begin(), empty.coverage.end(), 0.0f);
  const FxMaps none = empty.build(layer_with({stroke(5, doc::StrokePosition::Outside, gradient)}));
  EXPECT_EQ(none.stroke_frames[0].frame, empty.region);
}

TEST(BuildMaps, ShapeLayersAndTheirOutline) {
  Scene s;
  doc::Layer shape = layer_with({stroke(4, doc::StrokePosition::Outside)});
  doc::ShapeContent content;
  content.path.subpaths.push_back(doc::Subpath{});
  content.path.subpaths[0].knots.push_back(doc::Knot{});
  content.fill = doc::SolidFill{};
  shape.content = content;
  const FxMaps filled = s.build(shape);
  EXPECT_TRUE(filled.outline);
  EXPECT_FALSE(filled.outer_distance_vector.has_value());

  content.fill.reset();
  shape.content = content;
  const FxMaps unfilled = s.build(shape);
  EXPECT_FALSE(unfilled.outline);
  EXPECT_TRUE(unfilled.outer_distance_vector.has_value());

  content.fill = doc::SolidFill{};
  content.path.inverted = true;
  shape.content = content;
  EXPECT_FALSE(layer_outline(shape));
}

TEST(FxMapsCrop, CopiesInsideAndFillsOutside) {
  FxMaps maps;
  maps.region = {10, 10, 13, 12};
  const std::vector<float> map = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(FxMaps::crop(maps, map, {12, 11, 14, 13}, 9.0f), (std::vector<float>{6, 9, 9, 9}));
  EXPECT_TRUE(FxMaps::crop(maps, map, {5, 5, 5, 9}, 0.0f).empty());
  EXPECT_EQ(FxMaps::crop(maps, map, {0, 0, 2, 1}, 0.5f), (std::vector<float>{0.5f, 0.5f}));
}

TEST(EffectsMargin, LargestReachOfTheEnabledItems) {
  doc::Shadow shadow;
  shadow.common = fx_on();
  shadow.distance = 5;
  shadow.size = 5;
  EXPECT_EQ(
      effects_margin(layer_with({doc::DropShadow{shadow}, stroke(3, doc::StrokePosition::Inside)})),
      12);
  doc::Satin satin;
  satin.common = fx_on();
  EXPECT_EQ(effects_margin(layer_with({doc::SatinFx{satin}})), 3);
  doc::Bevel bevel;
  bevel.size = 600;
  EXPECT_EQ(effects_margin(layer_with({doc::BevelEmboss{bevel}})), 514);
  EXPECT_EQ(effects_margin(layer_with({doc::ColorOverlay{fx_on(), {}}})), 2);
  shadow.size = INFINITY;
  EXPECT_EQ(effects_margin(layer_with({doc::DropShadow{shadow}})), 2);
  EXPECT_EQ(effects_margin(layer_with({})), 2);
}

} // namespace
} // namespace compose
