// "edit.stroke" through the catalogue: the band's pixels for each location and width on a hard
// selection and on a layer's edge, the width and location fallbacks, exact refusal texts, the
// transparency lock, a named non-pixel layer, and undo.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Runs the stroke command on small documents and checks where the paint lands. A StrokeSession
// sets up the layer and an optional selection, sends the parameters through the catalogue and
// turns the layer into a text picture, so band shapes can be checked by counting marks and probing
// single positions. Tests that need a special selection, lock or extra layer copy the current
// document, edit the copy and put it in the entry as the new state, which adds no history step.
// The closing tests compare state and tile pointers to show what undo restores and what a stroke
// leaves shared.
constexpr color::PixelFormat kStrokeGrey8{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                          false};

// A 12 x 12 document with one transparent pixel layer (active), optionally opaque, and
// optionally a hard selection of {3, 3, 9, 9}.
struct StrokeSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t layer = 0;
  // With neither flag set the layer is empty and there is no selection, so the stroke finds no
  // edge to follow.
  StrokeSession(bool selected, bool opaque = false) {
    doc::Document document = engine_test::small_document(12, 12);
    layer = document.layers[0].id;
    // The opaque fill is blue, so its red channel is 0 and it can't be mistaken for stroke paint.
    if (opaque)
      raster::fill_rect(engine_test::surface_of(document.layers[0]), {0, 0, 12, 12},
                        std::vector<float>{0, 0, 1, 1});
    // The right and bottom bounds are exclusive, so the selection covers x and y from 3 to 8,
    // which is 6 x 6 = 36 pixels.
    if (selected) {
      doc::Selection selection{raster::new_surface(kStrokeGrey8)};
      raster::fill_rect(selection.surface, {3, 3, 9, 9}, std::vector<float>{1});
      document.selection = std::move(selection);
    }
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "edit.stroke", std::move(params));
  }
  // The pixels now red, as a 12-line picture ('#' red, '.' not).
  std::string red_pixels() {
    // Reads the layer from the current state on each call, so the picture also reflects a state a
    // test has swapped in.
    const doc::Layer &top = *doc::find_layer_by_id(entry().state->layers, layer);
    const std::vector<float> values =
        raster::read_rect_f32(engine_test::surface_of(top), {0, 0, 12, 12});
    std::string picture;
    for (std::size_t i = 0; i < 144; ++i) {
      // Four floats per pixel, row by row: index i * 4 is red and i * 4 + 3 is alpha. Only these
      // two are tested, so a colour such as white would count as red as well.
      picture += values[i * 4] > 0.5f && values[i * 4 + 3] > 0 ? '#' : '.';
      // The line break makes each row 13 characters long, which the position lookups below depend
      // on.
      if (i % 12 == 11)
        picture += '\n';
    }
    return picture;
  }
};

std::size_t red_count(const std::string &picture) {
  return static_cast<std::size_t>(std::count(picture.begin(), picture.end(), '#'));
}

TEST(StrokeCommand, TheBandOfEachLocationAndWidth) {
  // The inside points must be painted and the outside points must not; where both lists are empty,
  // only the count is checked.
  struct Case {
    const char *what;
    json params;
    bool selected;
    bool opaque;
    std::size_t painted;
    std::vector<std::pair<int, int>> inside, outside;
  };
  // The counts are differences of squares around the 6 x 6 selection. Centre 1 gives 36 - 16 = 20,
  // outside 1 gives 64 - 36 = 28, and inside 2 gives 36 - 4 = 32. A width of 1.5 acts as 2, one
  // pixel each way, so 64 - 16 = 48. The opaque 12 x 12 layer gives 144 - 100 = 44 along the
  // canvas edge. Unusable widths fall back to 1 and unknown locations to centre, without an error.
  const Case cases[] = {
      {"centre 1: the selection's edge pixels",
       json::object(),
       true,
       false,
       20,
       {{3, 3}, {8, 5}},
       {{2, 2}, {4, 4}}},
      {"outside 1: the ring round it, corners included",
       {{"location", "outside"}},
       true,
       false,
       28,
       {{2, 2}, {9, 5}},
       {{3, 3}, {1, 3}}},
      {"inside 2: two pixels deep",
       {{"location", "inside"}, {"width", 2}},
       true,
       false,
       32,
       {{4, 4}, {3, 8}},
       {{5, 5}, {2, 2}}},
      {"inside 3 of a 6-pixel selection: all of it",
       {{"location", "inside"}, {"width", 3}},
       true,
       false,
       36,
       {{5, 5}},
       {{2, 2}}},
      {"centre 2: one out, one in",
       {{"width", 1.5}},
       true,
       false,
       48,
       {{2, 2}, {3, 3}},
       {{4, 4}, {1, 1}}},
      {"width 0, a string and a capital Inside all give centre 1",
       {{"width", 0}, {"location", "Inside"}},
       true,
       false,
       20,
       {},
       {}},
      {"a string width is 1", {{"width", "wide"}, {"location", 5}}, true, false, 20, {}, {}},
      {"an opaque layer without a selection: along the canvas edge",
       json::object(),
       false,
       true,
       44,
       {{0, 0}, {11, 6}},
       {{1, 1}}},
      {"outside an opaque layer: nothing", {{"location", "outside"}}, false, true, 0, {}, {}},
      {"an opacity of 150 is full", {{"opacity", 150}}, true, false, 20, {{3, 3}}, {}},
  };
  for (const Case &c : cases) {
    StrokeSession s(c.selected, c.opaque);
    json params = c.params;
    // Every case gets pure red, because the picture recognises nothing else.
    params["color"] = "#ff0000";
    ASSERT_THAT(s.run(params), HasValue(json())) << c.what;
    const std::string picture = s.red_pixels();
    EXPECT_EQ(red_count(picture), c.painted) << c.what << "\n" << picture;
    // A point is found at y * 13 + x, so {8, 5} is character 73.
    for (const auto &[x, y] : c.inside)
      EXPECT_EQ(picture[static_cast<std::size_t>(y * 13 + x)], '#')
          << c.what << " " << x << "," << y;
    for (const auto &[x, y] : c.outside)
      EXPECT_EQ(picture[static_cast<std::size_t>(y * 13 + x)], '.')
          << c.what << " " << x << "," << y;
    EXPECT_EQ(s.entry().history.current_name, "Stroke") << c.what;
  }
}

TEST(StrokeCommand, ASoftEdgeKeepsItsFractionalBand) {
  StrokeSession s(false);
  {
    // A state is immutable, so the selection is added to a copy that then replaces it.
    doc::Document document = *s.entry().state;
    doc::Selection selection{raster::new_surface(kStrokeGrey8)};
    raster::fill_rect(selection.surface, {2, 2, 10, 10}, std::vector<float>{0.25f});
    // Filled after the larger square, so the middle stays at full strength and a ring one pixel
    // wide at 0.25 is left round it.
    raster::fill_rect(selection.surface, {3, 3, 9, 9}, std::vector<float>{1});
    document.selection = std::move(selection);
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  ASSERT_THAT(s.run({{"color", "#ff0000"}}), HasValue());
  const doc::Layer &top = *doc::find_layer_by_id(s.entry().state->layers, s.layer);
  // Samples row 5, which crosses the left edge well away from the corners. The layer starts out
  // transparent, so the alpha read is what the stroke itself laid down.
  const auto alpha_at = [&](int x) {
    std::vector<float> pixel(4);
    raster::read_pixel_f32(engine_test::surface_of(top), x, 5, pixel);
    return static_cast<int>(std::lround(pixel[3] * 255));
  };
  EXPECT_EQ(alpha_at(1), 0);
  // The quarter-strength ring gives 0.25 * 255 = 63.75, stored as 64. The next pixel is the edge
  // of the full selection and gets 255, and the one after that lies beyond the band.
  EXPECT_EQ(alpha_at(2), 64);
  EXPECT_EQ(alpha_at(3), 255);
  EXPECT_EQ(alpha_at(4), 0);
}

TEST(StrokeCommand, AWideStrokeReachesTheLimit) {
  StrokeSession s(true);
  ASSERT_THAT(s.run({{"width", 1000}, {"location", "outside"}, {"color", "#ff0000"}}), HasValue());
  // The band is far wider than the canvas, so everything outside the selection is painted, 144 -
  // 36 = 108 pixels, while the selection itself stays untouched.
  EXPECT_EQ(red_count(s.red_pixels()), 144u - 36u);
}

TEST(StrokeCommand, RefusesBadParametersWithTheirTextsAndChangesNothing) {
  StrokeSession s(true);
  // Unlike width and location, these parameters have no fallback: a wrong type or an unknown mode
  // is an error, and a numeric string isn't converted.
  const std::pair<json, const char *> cases[] = {
      {{{"mode", "Pass Through"}},
       "invalid parameters for `edit.stroke`: unknown blend mode `Pass Through`"},
      {{{"mode", 3}},
       "invalid parameters for `edit.stroke`: mode must be a blend mode name, not 3"},
      {{{"opacity", "50"}},
       "invalid parameters for `edit.stroke`: opacity must be a finite number from 0 to 100"},
      {{{"preserveTransparency", "no"}},
       "invalid parameters for `edit.stroke`: preserveTransparency must be true or false"},
  };
  for (const auto &[params, text] : cases)
    EXPECT_THAT(s.run(params), HasErrorText(text)) << params;
  // The history and the pixels are checked once at the end, which covers all the refused calls
  // together.
  EXPECT_TRUE(s.entry().history.undo.empty());
  EXPECT_EQ(red_count(s.red_pixels()), 0u);
}

TEST(StrokeCommand, TheTransparencyLockKeepsAlphaAndNonPixelLayersAreRefused) {
  // Runs once with the edge of the selection and once with the edge of the opaque layer, which is
  // why the expected count is 20 or 44.
  for (const bool selected : {true, false}) {
    StrokeSession s(selected, true);
    doc::Document document = *s.entry().state;
    document.layers[0].locks.transparency = true;
    document.layers.push_back(doc::new_layer("Group 1", doc::GroupContent{}));
    const std::uint64_t group = document.layers.back().id;
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
    // The group is named explicitly, so the refusal concerns the requested layer and there is no
    // fallback to the active one.
    EXPECT_THAT(s.run({{"layer", group}}), HasErrorText("not a pixel layer")) << selected;
    ASSERT_THAT(s.run({{"color", "#ff0000"}, {"layer", s.layer}}), HasValue()) << selected;
    EXPECT_EQ(red_count(s.red_pixels()), selected ? 20u : 44u);
  }
  // A transparent layer has no edge: nothing is painted, yet the step is recorded.
  StrokeSession unlocked(false);
  // Here the transparency is preserved through the parameter and not through a lock on the layer.
  ASSERT_THAT(unlocked.run({{"color", "#ff0000"}, {"preserveTransparency", true}}), HasValue());
  EXPECT_EQ(red_count(unlocked.red_pixels()), 0u);
  EXPECT_EQ(unlocked.entry().history.current_name, "Stroke");
}

TEST(StrokeCommand, UndoAndRedoRestoreTheExactStates) {
  StrokeSession s(true);
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run({{"width", 2},
                     {"color",
                      [] {
                        return json::array({0, 1, 0, 1});
                      }()}}),
              HasValue());
  const engine::DocState after = s.entry().state;
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
  // Pointer equality: undo must bring back the very same state object, not an equal copy.
  EXPECT_EQ(s.entry().state, before);
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.redo", json::object()), HasValue());
  EXPECT_EQ(s.entry().state, after);
}

TEST(StrokeCommand, TilesTheBandMissesStaySharedWithTheStateBefore) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(1024, 1024);
  // Filling the whole canvas makes sure that every tile exists; looking up a missing key with at()
  // would throw.
  raster::fill_rect(engine_test::surface_of(document.layers[0]), {0, 0, 1024, 1024},
                    std::vector<float>{0, 0, 1, 1});
  doc::Selection selection{raster::new_surface(kStrokeGrey8)};
  raster::fill_rect(selection.surface, {100, 100, 900, 900}, std::vector<float>{1});
  document.selection = std::move(selection);
  engine::add_document(engine, std::move(document));
  // Holding the old state keeps its tiles alive, so comparing tile pointers afterwards is
  // meaningful.
  const engine::DocState before = engine::active_entry(engine)->state;
  ASSERT_THAT(engine::execute_and_wait(engine, "edit.stroke", {{"width", 4}}), HasValue());
  const engine::DocState after = engine::active_entry(engine)->state;
  const auto &old_tiles = engine_test::surface_of(before->layers[0]).tiles;
  const auto &new_tiles = engine_test::surface_of(after->layers[0]).tiles;
  // Tiles are 256 pixels wide, so these two span 256 to 768 on both axes, deep inside the
  // selection and far from its edges at 100 and 900. The stroke must not copy them.
  for (const raster::TileKey key : {raster::TileKey{1, 1}, raster::TileKey{2, 2}})
    EXPECT_EQ(new_tiles.at(key), old_tiles.at(key)) << key.tx << "," << key.ty;
  // The corner of the selection at 100, 100 lies in this tile, so the stroke had to give it a new
  // buffer.
  EXPECT_NE(new_tiles.at({0, 0}), old_tiles.at({0, 0}));
}

} // namespace
