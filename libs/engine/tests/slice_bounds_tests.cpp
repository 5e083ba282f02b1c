#include "engine/slice_bounds.hpp"

#include "compose/fx_maps.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr geom::IntRect zeros{0, 0, 0, 0};

doc::Layer painted(geom::IntRect rect) {
  doc::Layer layer = engine_test::pixel_layer("P");
  raster::fill_rect(engine_test::surface_of(layer), rect, std::vector<float>{1, 1, 1, 1});
  return layer;
}

doc::Layer group_of(std::vector<doc::Layer> children) {
  doc::Layer group = doc::new_layer("G", doc::GroupContent{});
  *doc::children_of(group) = std::move(children);
  return group;
}

void add_shadow(doc::Layer &layer, bool enabled) {
  doc::DropShadow shadow;
  shadow.fx.common.enabled = enabled;
  shadow.fx.size = 12;
  shadow.fx.distance = 6;
  layer.effects.items.push_back(shadow);
}

TEST(SliceBounds, ContentOfEachKind) {
  EXPECT_EQ(engine::layer_slice_bounds(painted({2, 3, 7, 9})), (geom::IntRect{2, 3, 7, 9}));
  EXPECT_EQ(engine::layer_slice_bounds(engine_test::pixel_layer("empty")), zeros);
  EXPECT_EQ(engine::layer_slice_bounds(doc::new_layer("A", doc::AdjustmentContent{})), zeros);
  EXPECT_EQ(engine::layer_slice_bounds(doc::new_layer("T", doc::TextContent{})), zeros);
  EXPECT_EQ(engine::layer_slice_bounds(group_of({})), zeros);
}

TEST(SliceBounds, GroupsJoinTheirVisibleChildren) {
  doc::Layer hidden = painted({0, 0, 40, 40});
  hidden.visible = false;
  EXPECT_EQ(engine::layer_slice_bounds(hidden), (geom::IntRect{0, 0, 40, 40}));
  const doc::Layer group = group_of(
      {engine_test::pixel_layer("empty"), painted({4, 4, 8, 8}), painted({10, 2, 12, 5}), hidden});
  EXPECT_EQ(engine::layer_slice_bounds(group), (geom::IntRect{4, 2, 12, 8}));

  doc::Layer board = group_of({painted({0, 0, 60, 60})});
  std::get<doc::GroupContent>(board.content).artboard = doc::Artboard{{5, 5, 20, 20}, {}, {}};
  EXPECT_EQ(engine::layer_slice_bounds(board), (geom::IntRect{5, 5, 20, 20}));
}

TEST(SliceBounds, EnabledEffectsWidenNonEmptyBounds) {
  doc::Layer off = painted({10, 10, 20, 20});
  add_shadow(off, false);
  EXPECT_EQ(engine::layer_slice_bounds(off), (geom::IntRect{10, 10, 20, 20}));

  doc::Layer master_off = painted({10, 10, 20, 20});
  add_shadow(master_off, true);
  master_off.effects.enabled = false;
  EXPECT_EQ(engine::layer_slice_bounds(master_off), (geom::IntRect{10, 10, 20, 20}));

  doc::Layer on = painted({10, 10, 20, 20});
  add_shadow(on, true);
  const std::int32_t m = compose::effects_margin(on);
  ASSERT_GT(m, 0);
  EXPECT_EQ(engine::layer_slice_bounds(on), (geom::IntRect{10 - m, 10 - m, 20 + m, 20 + m}));

  doc::Layer empty = engine_test::pixel_layer("empty");
  add_shadow(empty, true);
  EXPECT_EQ(engine::layer_slice_bounds(empty), zeros);
}

TEST(SliceBounds, WideningSaturates) {
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  doc::Layer board = group_of({});
  std::get<doc::GroupContent>(board.content).artboard =
      doc::Artboard{{lo + 1, lo + 1, hi - 1, hi - 1}, {}, {}};
  add_shadow(board, true);
  EXPECT_EQ(engine::layer_slice_bounds(board), (geom::IntRect{lo, lo, hi, hi}));
}

} // namespace
