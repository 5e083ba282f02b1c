// Snapshots taken from the merged layers: one layer holding the visible layers merged.

#include "engine_fixture.hpp"

#include "engine/history_commands.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasValue;

// Checks that a snapshot can hold the visible layers merged into one, without touching the
// document it was taken from. The first test paints three overlapping layers, takes the snapshot
// through the history command, inspects its state and then selects it, which makes that state the
// document's own. The second calls the merging function directly and checks the pixel format it
// picks for each of four colour modes. Pixels are read back as floats, in a buffer sized from the
// surface's own format.
std::vector<float> pixel_of(const doc::Layer &layer, std::int32_t x, std::int32_t y) {
  const raster::Surface &surface = engine_test::surface_of(layer);
  std::vector<float> out(surface.format.samples_per_pixel());
  raster::read_pixel_f32(surface, x, y, out);
  return out;
}

TEST(MergedSnapshot, HoldsTheVisibleLayersMergedInOneLayer) {
  engine_test::EngineWithDocument s(3, 16, 16);
  {
    // The stored state is const and shared, so the test edits a copy and swaps in a new pointer at
    // the end.
    doc::Document next = *s.entry().state;
    auto &layers = next.layers;
    engine_test::paint_into(next, layers[0].id,
                            json{{"rect", {0, 0, 8, 8}}, {"color", {1, 0, 0, 1}}});
    engine_test::paint_into(next, layers[1].id,
                            json{{"rect", {4, 0, 8, 8}}, {"color", {0, 0, 1, 1}}});
    // Pixel (5, 1) lies in both rectangles, so blue at half opacity over opaque red gives (0.5, 0,
    // 0.5) with full alpha.
    layers[1].opacity = 0.5f;
    engine_test::paint_into(next, layers[2].id,
                            json{{"rect", {0, 0, 16, 16}}, {"color", {1, 1, 1, 1}}});
    // This white layer covers the whole canvas; if hidden layers were merged too, pixel (12, 12)
    // would come out white and not clear.
    layers[2].visible = false;
    s.entry().state = std::make_shared<const doc::Document>(std::move(next));
  }
  // Holding the pointer lets the later comparison test identity: even an equal copy of the
  // document would fail it.
  const engine::DocState before = s.entry().state;
  const auto history_before = s.entry().history.undo.size();

  const auto answer =
      engine::history_new_snapshot(s.engine, json{{"from", "mergedLayers"}, {"name", "Flat"}});
  ASSERT_THAT(answer, HasValue(json{{"snapshot", 1}, {"name", "Flat"}}));
  EXPECT_EQ(s.entry().state, before); // the document and its history do not move
  EXPECT_EQ(s.entry().history.undo.size(), history_before);

  const engine::HistorySnapshot &snapshot = s.entry().snapshots.at(0);
  ASSERT_EQ(snapshot.state->layers.size(), 1u);
  const doc::Layer &merged = snapshot.state->layers[0];
  EXPECT_EQ(merged.name, "Merged Layers");
  EXPECT_EQ(merged.opacity, 1.0f);
  EXPECT_EQ(merged.fill_opacity, 1.0f);
  // The merged layer needs an id that no source layer has, and the snapshot's selection must name
  // it, since the old layers are absent from this state.
  for (const auto &layer : before->layers)
    EXPECT_NE(merged.id, layer.id);
  EXPECT_EQ(snapshot.selection.active, merged.id);
  EXPECT_EQ(snapshot.selection.selected, std::vector<std::uint64_t>{merged.id});
  EXPECT_EQ(snapshot.state->size, before->size);

  EXPECT_EQ(engine_test::surface_of(merged).format,
            (color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true}));
  // The tolerance is one 8-bit step, because 0.5 falls between 127/255 and 128/255. A size
  // mismatch ends only this lambda, before it could index past the shorter vector.
  const auto near = [](const std::vector<float> &got, const std::vector<float> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1.0 / 255) << "sample " << i;
  };
  near(pixel_of(merged, 1, 1), {1, 0, 0, 1});       // the bottom layer alone
  near(pixel_of(merged, 5, 1), {0.5f, 0, 0.5f, 1}); // half of the top layer over it
  near(pixel_of(merged, 12, 12), {0, 0, 0, 0});     // only the hidden layer paints here

  // Selecting the snapshot brings the merged layer back as the document's one layer.
  ASSERT_THAT(engine::history_select_snapshot(s.engine, json{{"snapshot", 1}}), HasValue());
  ASSERT_EQ(s.entry().state->layers.size(), 1u);
  EXPECT_EQ(s.entry().state->layers[0].name, "Merged Layers");
}

TEST(MergedSnapshot, MergesIntoAModeThatLayersCanHold) {
  // Indexed and multichannel documents get an RGB merged layer; the other two modes are kept as
  // they are.
  const std::pair<color::ColorMode, color::ColorMode> modes[] = {
      {color::ColorMode::Rgb, color::ColorMode::Rgb},
      {color::ColorMode::Grayscale, color::ColorMode::Grayscale},
      {color::ColorMode::Indexed, color::ColorMode::Rgb},
      {color::ColorMode::Multichannel, color::ColorMode::Rgb},
  };
  for (const auto &[mode, merged_mode] : modes) {
    doc::Document document = engine_test::small_document(4, 4);
    // Setting these fields converts no pixels. The merged layer's format must still follow the
    // document's mode and its 16-bit depth, with alpha.
    document.mode = mode;
    document.depth = color::SampleFormat::U16;
    const auto [state, selection] = engine::merged_layers_state(document);
    ASSERT_EQ(state->layers.size(), 1u);
    EXPECT_EQ(state->mode, mode); // the copy keeps the document's own mode
    EXPECT_EQ(engine_test::surface_of(state->layers[0]).format,
              (color::PixelFormat{merged_mode, color::SampleFormat::U16, true}))
        << static_cast<int>(mode);
  }
}

} // namespace
