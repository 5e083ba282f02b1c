#include "engine_fixture.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using engine_test::EngineWithDocument;
using engine_test::rgba8_grey;
using engine_test::surface_of;
using nlohmann::json;
using testing_support::HasValue;

TEST(Commit, EditOfOneColourChannelKeepsTheOthersAndSharesUntouchedTiles) {
  EngineWithDocument s(1, 600, 300);
  doc::Document base = *s.entry().state;
  raster::fill_rect(surface_of(base.layers[0]), {0, 0, 600, 300},
                    std::vector<float>{0.2f, 0.4f, 0.6f, 1});
  engine::commit_document_state(s.engine, std::move(base), "Fill");
  const raster::Surface before = surface_of(s.entry().state->layers[0]);

  s.entry().channel_target = {engine::ChannelTarget::Kind::Color, 1};
  ASSERT_THAT(engine::run_command(s.engine, "paint.pencil",
                                  json{{"rect", {10, 10, 20, 20}}, {"color", {1, 0, 1, 0.5}}}),
              HasValue());
  const std::vector<float> kept{0.2f, 0, 0.6f, 1};
  const std::vector<float> inside = engine_test::pixel_at(s.engine, 15, 15);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(inside[i], kept[i], 1.0 / 255) << i;
  const auto &after = surface_of(s.entry().state->layers[0]);
  EXPECT_EQ(after.tiles.at({1, 0}), before.tiles.at({1, 0}));
  EXPECT_NE(after.tiles.at({0, 0}), before.tiles.at({0, 0}));
  EXPECT_FALSE(s.engine.channel_target); // the restriction lasts one command
}

geom::IntRect region_of(const doc::Document &a, const doc::Document &b) {
  const auto region = engine::region_between(a, b);
  return region.known ? region.rect : geom::IntRect{-1, -1, -1, -1};
}

TEST(Commit, ChangedRegionCases) {
  const geom::IntRect unknown{-1, -1, -1, -1};
  doc::Document base = engine_test::small_document(600, 600, 2);
  raster::fill_rect(surface_of(base.layers[0]), {0, 0, 10, 10}, std::vector<float>{1, 0, 0, 1});

  doc::Document painted = base;
  raster::fill_rect(surface_of(painted.layers[1]), {300, 300, 310, 310},
                    std::vector<float>{1, 0, 0, 1});
  EXPECT_EQ(region_of(base, painted), (geom::IntRect{256, 256, 512, 512}));

  doc::Document added = base;
  added.layers.push_back(engine_test::pixel_layer("Empty"));
  EXPECT_EQ(region_of(base, added), (geom::IntRect{0, 0, 0, 0}));

  doc::Document removed = base;
  removed.layers.erase(removed.layers.begin());
  EXPECT_EQ(region_of(base, removed), (geom::IntRect{0, 0, 256, 256}));

  doc::Document reordered = painted;
  std::swap(reordered.layers[0], reordered.layers[1]);
  EXPECT_EQ(region_of(painted, reordered), unknown);
  // Moving an empty layer changes nothing that shows.
  doc::Document empty_moved = base;
  std::swap(empty_moved.layers[0], empty_moved.layers[1]);
  EXPECT_EQ(region_of(base, empty_moved), (geom::IntRect{0, 0, 0, 0}));

  doc::Document with_adjustment = base;
  with_adjustment.layers.push_back(doc::new_layer("Curves", doc::AdjustmentContent{}));
  EXPECT_EQ(region_of(base, with_adjustment), unknown);

  doc::Document clipped = base;
  clipped.layers[1].clipped = true;
  doc::Document base_removed = clipped;
  base_removed.layers.erase(base_removed.layers.begin());
  base_removed.layers[0].clipped = false;
  EXPECT_EQ(region_of(clipped, base_removed), unknown);

  doc::Document resized = base;
  resized.size = {300, 300};
  EXPECT_EQ(region_of(base, resized), unknown);

  doc::Document deselected = base;
  deselected.selection = doc::Selection{raster::new_surface(rgba8_grey()), 1, true};
  EXPECT_EQ(region_of(deselected, base), (geom::IntRect{0, 0, 0, 0}));
}

TEST(Commit, ColourSamplersFollowTheCanvas) {
  EngineWithDocument s(1, 100, 100);
  s.entry().canvas_points = {{10, 10}, {90.5, 50}, {50, 50}};
  s.engine.pending_canvas_transform = geom::Affine{{1, 0, 0, 1, 20, 0}};
  engine::commit_document_state(s.engine, *s.entry().state, "Move Canvas");
  ASSERT_EQ(s.entry().canvas_points.size(), 2u);
  EXPECT_EQ(s.entry().canvas_points[0].x, 30);
  EXPECT_EQ(s.entry().canvas_points[1].x, 70);
  EXPECT_EQ(s.engine.dropped_points, 1u);
  EXPECT_FALSE(s.engine.pending_canvas_transform);

  doc::Document cropped = *s.entry().state;
  cropped.size = {50, 50};
  engine::commit_document_state(s.engine, std::move(cropped), "Crop");
  EXPECT_EQ(s.entry().canvas_points.size(), 1u);
  EXPECT_EQ(s.engine.dropped_points, 2u);
  EXPECT_FALSE(s.entry().changed_region.known);
}

TEST(Commit, EmptyRegionKeepsTheDerivedCaches) {
  EngineWithDocument s;
  const auto generation = s.engine.cache_generation;
  engine::commit_document_state(s.engine, *s.entry().state, "Nothing");
  EXPECT_EQ(s.engine.cache_generation, generation);
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", nullptr), HasValue());
  EXPECT_EQ(s.engine.cache_generation, generation + 1);
}

TEST(RevalidateTargets, TargetsAndViewsThatNoLongerFit) {
  EngineWithDocument s;
  engine::DocumentEntry &entry = s.entry();
  entry.channel_target = {engine::ChannelTarget::Kind::Color, 2};
  doc::Document grey = *entry.state;
  grey.mode = color::ColorMode::Grayscale;
  engine::commit_document_state(s.engine, std::move(grey), "Grayscale");
  EXPECT_EQ(entry.channel_target.kind, engine::ChannelTarget::Kind::Composite);

  entry.channel_target = {engine::ChannelTarget::Kind::LayerMask, 0};
  entry.layer_mask_view = engine::LayerMaskView{*entry.active_layer, "gray"};
  engine::revalidate_targets(entry); // the active layer has no mask
  EXPECT_EQ(entry.channel_target.kind, engine::ChannelTarget::Kind::Composite);
  EXPECT_FALSE(entry.layer_mask_view);
}

TEST(RevalidateTargets, AllColourChannelsHiddenAreShownAgainUnlessSomethingElseShows) {
  EngineWithDocument s;
  engine::DocumentEntry &entry = s.entry();
  entry.hidden_color_channels = {true, true, true};
  engine::revalidate_targets(entry);
  EXPECT_TRUE(entry.hidden_color_channels.empty());

  doc::Document with_alpha = *entry.state;
  doc::Channel alpha;
  alpha.name = "Alpha 1";
  alpha.surface = raster::new_surface(rgba8_grey());
  with_alpha.channels.push_back(std::move(alpha));
  engine::commit_document_state(s.engine, std::move(with_alpha), "New Channel");
  entry.hidden_color_channels = {true, true, true};
  entry.shown_alpha_channels = {true, true}; // cut to the one alpha channel
  engine::revalidate_targets(entry);
  EXPECT_EQ(entry.hidden_color_channels.size(), 3u);
  EXPECT_EQ(entry.shown_alpha_channels.size(), 1u);
}

} // namespace

namespace {

TEST(Commit, SetSelectedLayersRecordsWithoutAStep) {
  engine_test::EngineWithDocument s(3);
  const auto &layers = s.entry().state->layers;
  const std::uint64_t a = layers[0].id, b = layers[1].id;
  engine::set_selected_layers(s.engine, {b, a, b, 999}, a);
  EXPECT_EQ(s.entry().active_layer, a);
  EXPECT_EQ(s.entry().anchor_layer, a);
  EXPECT_EQ(s.entry().selected_layers, (std::vector<std::uint64_t>{b, a}));
  EXPECT_EQ(s.entry().history.current_selection.selected, (std::vector<std::uint64_t>{b, a}));
  EXPECT_TRUE(s.entry().history.undo.empty());
}

} // namespace
