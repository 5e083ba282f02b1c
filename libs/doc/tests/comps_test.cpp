#include "doc/comps.hpp"
#include "doc/layer_tree.hpp"

#include "layer_tree_fixture.hpp"
#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using doc_test::document;
using doc_test::group;
using doc_test::pixel;

TEST(CaptureLayerComp, EmptyDocumentHasNoStates) {
  EXPECT_TRUE(doc::capture_layer_comp(document({})).empty());
}

TEST(CaptureLayerComp, StatesInDocumentOrderWithPositions) {
  auto painted = pixel("Painted");
  auto &surface = std::get<doc::RasterContent>(painted.content).surface;
  surface = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const std::vector<float> red{1, 0, 0, 1};
  raster::write_rect_f32(surface, {300, 40, 301, 41}, red);
  painted.blend = doc::BlendMode::Screen;
  painted.opacity = 0.5f;
  painted.fill_opacity = 0.25f;
  painted.visible = false;
  painted.effects.items.push_back(doc::ColorOverlay{});

  auto board = group("Board", {painted, doc::new_layer("Adjust", doc::AdjustmentContent{})});
  std::get<doc::GroupContent>(board.content).artboard =
      doc::Artboard{{-10, 20, 90, 120}, doc::ArtboardWhite{}, std::nullopt};
  const auto d = document({pixel("Blank"), board});

  const auto states = doc::capture_layer_comp(d);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0].position, std::nullopt); // only default pixels
  EXPECT_EQ(states[1].position, (std::pair<std::int32_t, std::int32_t>{-10, 20}));
  const auto &p = states[2];
  EXPECT_EQ(p.id, doc::find_layer_by_id(d.layers, p.id)->id);
  EXPECT_EQ(p.position, (std::pair<std::int32_t, std::int32_t>{300, 40}));
  EXPECT_FALSE(p.visible);
  EXPECT_EQ(p.appearance.blend, doc::BlendMode::Screen);
  EXPECT_EQ(p.appearance.opacity, 0.5f);
  EXPECT_EQ(p.appearance.fill_opacity, 0.25f);
  EXPECT_EQ(p.appearance.effects.items.size(), 1u);
  EXPECT_EQ(states[3].position, std::nullopt); // adjustment layers never have one
}

TEST(MissingCompLayers, ReportsDeletedLayersButFindsMovedOnes) {
  auto d = document({pixel("A"), pixel("B"), group("G", {})});
  doc::LayerComp comp;
  comp.states = doc::capture_layer_comp(d);
  const auto a = d.layers[0].id, b = d.layers[1].id;
  comp.states.push_back(comp.states[0]); // a duplicate state is reported twice
  ASSERT_TRUE(doc::remove_layer_by_id(d, a).has_value());
  auto moved = doc::remove_layer_by_id(d, b);
  doc::insert_layer(d, std::nullopt, doc_test::pixel("spacer"));
  std::get<doc::GroupContent>(d.layers[0].content).children.push_back(std::move(*moved));
  EXPECT_EQ(doc::missing_comp_layers(comp, d), (std::vector<std::uint64_t>{a, a}));
  EXPECT_EQ(doc::missing_comp_layers(comp, document({})).size(), comp.states.size());
}

} // namespace
