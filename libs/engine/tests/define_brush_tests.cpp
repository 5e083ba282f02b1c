// "brush.defineFromSelection": the darkness of the selected pixels becomes a sampled tip, saved
// as a preset and made the current brush; refusals change nothing.

#include "brush_test_records.hpp"
#include "engine_fixture.hpp"

#include "brush_cmds/brush_from_coverage.hpp"
#include "brush_cmds/current_brush.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include "raster/region.hpp"
#include "settings/gray_tile_json.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// One gray channel without alpha, so a selection pixel is filled with a single float, its
// coverage.
constexpr color::PixelFormat kSelectionFormat{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                              false};

// A white opaque 64 × 64 layer with a black `ink` rectangle, `selected` at `coverage`.
engine::Engine define_engine(geom::IntRect ink, geom::IntRect selected, float coverage = 1,
                             std::uint32_t side = 64) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(side, side, 1);
  raster::Surface &pixels = engine_test::surface_of(document.layers[0]);
  raster::fill_rect(pixels,
                    {0, 0, static_cast<std::int32_t>(side), static_cast<std::int32_t>(side)},
                    std::vector<float>{1, 1, 1, 1});
  raster::fill_rect(pixels, ink, std::vector<float>{0, 0, 0, 1});
  // The coverage is stored in 8 bits, so 0.5 becomes 128 of 255; the tip expected in the
  // half-coverage test depends on that rounding.
  doc::Selection selection{raster::new_surface(kSelectionFormat)};
  raster::fill_rect(selection.surface, selected, std::vector<float>{coverage});
  document.selection = std::move(selection);
  // The id has to be copied out before the document is moved into the engine, because `document`
  // must not be read afterwards.
  const std::uint64_t layer = document.layers[0].id;
  engine::add_document(engine, std::move(document));
  engine::active_entry(engine)->active_layer = layer;
  return engine;
}

// Decodes the sampled tip back to 16-bit samples. An unreadable tile fails the calling test but
// still returns an empty vector, so the tile is never dereferenced when it is missing.
std::vector<std::uint16_t> tip_samples(const json &brush) {
  const auto tile = settings::gray_tile_from_json(brush["tip"]["sampled"]);
  EXPECT_TRUE(tile.has_value());
  return tile ? *tile->samples : std::vector<std::uint16_t>{};
}

TEST(DefineBrush, TheDarkSelectedPixelsBecomeTheCurrentBrushAndAPreset) {
  // Rectangles exclude their right and bottom edges: ink 10..14 by 10..12 is 4 × 2 pixels. The
  // selection is larger, so a 4 × 2 result shows that the tip is cropped to the ink.
  engine::Engine engine = define_engine({10, 10, 14, 12}, {5, 5, 30, 30});
  // The blanks around the name are trimmed before it is stored, so the preset is called "Leaf".
  auto got = engine::execute_and_wait(engine, "brush.defineFromSelection", {{"name", " Leaf "}});
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(*got, json({{"name", "Leaf"}, {"width", 4}, {"height", 2}}));
  const json brush = engine::current_brush(engine);
  EXPECT_EQ(brush["size"], 4);
  EXPECT_EQ(brush["spacing"], 0.25);
  // Black under full coverage gives the highest sample, 65535, for each of the 4 × 2 = 8 pixels.
  EXPECT_EQ(tip_samples(brush), std::vector<std::uint16_t>(8, 65535));
  EXPECT_EQ(engine.brush.preset, "Leaf");
  const json &presets = engine::brush_preset_list(engine);
  // A name that is not yet in the list is added at its end.
  EXPECT_EQ(presets.back()["name"], "Leaf");
  EXPECT_EQ(presets.back()["brush"], brush);
}

TEST(DefineBrush, CoverageScalesTheTipAndASameNamedPresetIsReplacedInPlace) {
  // The ink fills the layer, so here the selection alone sets the tip's bounds: 2..4 by 2..3 is 2
  // × 1 pixels, hence two samples.
  engine::Engine engine = define_engine({0, 0, 64, 64}, {2, 2, 4, 3}, 0.5f);
  // Taken as a copy, since a reference to the list would show the changed presets after the
  // command.
  const json before = engine::brush_preset_list(engine);
  const std::string first = before[0]["name"];
  std::string shouted = first;
  // Changing only the case proves that names are matched without regard to it: the list keeps its
  // length and entry 0 takes the new spelling. The cast to unsigned char is needed because toupper
  // is undefined for negative values.
  for (char &c : shouted)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto got = engine::execute_and_wait(engine, "brush.defineFromSelection", {{"name", shouted}});
  ASSERT_TRUE(got) << got.error().display();
  const json &after = engine::brush_preset_list(engine);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0]["name"], shouted);
  EXPECT_EQ(after[0]["group"], "");
  // 128/255 coverage of black: 0.50196 × 65535.
  EXPECT_EQ(tip_samples(after[0]["brush"]), std::vector<std::uint16_t>(2, 32896));
}

TEST(DefineBrush, RefusesWhatCannotMakeATipAndChangesNothing) {
  struct Case {
    geom::IntRect ink, selected;
    const char *error;
  };
  // The first selection lies wholly outside the 64 × 64 canvas and so counts as empty. The second
  // is on the canvas but covers only white pixels.
  const Case cases[] = {
      {{0, 0, 8, 8}, {70, 70, 80, 80}, "the selection is empty"},
      {{0, 0, 8, 8}, {20, 20, 30, 30}, "the pixels contain no paint (all white or transparent)"},
  };
  for (const Case &c : cases) {
    engine::Engine engine = define_engine(c.ink, c.selected);
    const json presets = engine::brush_preset_list(engine);
    EXPECT_THAT(engine::execute_and_wait(engine, "brush.defineFromSelection", {{"name", "x"}}),
                HasErrorText(std::string("invalid parameters for `brush.defineFromSelection`: ") +
                             c.error));
    EXPECT_EQ(engine::brush_preset_list(engine), presets);
    EXPECT_EQ(engine::current_brush(engine), brush_test::brush_record());
  }
  // Ink and selection are both usable here, so the empty name is the only possible cause of the
  // refusal; it is reported like an absent one.
  engine::Engine unnamed = define_engine({0, 0, 8, 8}, {0, 0, 8, 8});
  EXPECT_THAT(engine::execute_and_wait(unnamed, "brush.defineFromSelection", {{"name", ""}}),
              HasErrorText("invalid parameters for `brush.defineFromSelection`: missing `name`"));
}

TEST(DefineBrush, ATipLargerThan2500PxIsRefused) {
  // Only the middle of three rows is set, indices 3000 to 5999. The size is checked after
  // cropping, which is why the message says 3000×1 and not 3000×3.
  std::vector<float> bar(3000 * 3, 0);
  for (int x = 0; x < 3000; ++x)
    bar[3000 + x] = 1;
  EXPECT_THAT(engine::brush_from_coverage("test.define", bar, 3000, 3),
              HasErrorText("invalid parameters for `test.define`: too large for a brush tip "
                           "(3000\u00d71; max 2500 px)"));
  // The limit is inclusive: a middle row of exactly 2500 pixels, indices 2500 to 4999, is accepted
  // and cropped to a height of 1.
  std::vector<float> shorter(2500 * 3, 0);
  std::fill(shorter.begin() + 2500, shorter.begin() + 5000, 1.0f);
  auto accepted = engine::brush_from_coverage("test.define", shorter, 2500, 3);
  ASSERT_TRUE(accepted) << accepted.error().display();
  EXPECT_EQ((*accepted)["tip"]["sampled"]["width"], 2500);
  EXPECT_EQ((*accepted)["tip"]["sampled"]["height"], 1);
  EXPECT_EQ((*accepted)["size"], 2500);
}

} // namespace
