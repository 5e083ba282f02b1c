// "edit.fill" through the catalogue: each kind of contents, blend modes, opacity and
// preserve-transparency by closed form on 8-bit pixels, the mask and channel targets, fills from
// history and from a document pattern, exact refusal texts, the empty selection, and undo.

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

using Bytes = std::array<int, 4>;

// One sample per pixel and no alpha, so a selection, mask or channel is filled with a single
// value.
constexpr color::PixelFormat kGrey8{color::ColorMode::Grayscale, color::SampleFormat::U8, false};

// Reads one pixel as integers 0..255. A one-sample surface sets just the first entry and leaves
// the others at 0, 0, 255, so only element 0 has meaning for masks and channels. The rounding
// matters: a stored 128 may come back as 127.99999, which a plain cast would turn into 127.
Bytes fill_bytes_at(const raster::Surface &surface, int x, int y) {
  std::vector<float> values(surface.format.samples_per_pixel());
  raster::read_pixel_f32(surface, x, y, values);
  Bytes out{0, 0, 0, 255};
  for (std::size_t i = 0; i < values.size() && i < 4; ++i)
    out[i] = static_cast<int>(std::lround(values[i] * 255));
  return out;
}

// An 8 x 8 document with one pixel layer (active) and optionally a selection of {2, 2, 6, 6}.
struct FillSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // The id is kept and not a pointer, because a command or an undo replaces the document state
  // that holds the layer.
  std::uint64_t layer = 0;
  explicit FillSession(bool selected = true, Bytes under = {0, 0, 0, 0}) {
    doc::Document document = engine_test::small_document(8, 8);
    layer = document.layers[0].id;
    // An alpha of 0 in `under` leaves the layer unpainted, and its colour entries are then
    // ignored.
    if (under[3] != 0)
      raster::fill_rect(engine_test::surface_of(document.layers[0]), {0, 0, 8, 8},
                        std::vector<float>{under[0] / 255.0f, under[1] / 255.0f, under[2] / 255.0f,
                                           under[3] / 255.0f});
    if (selected) {
      // A new surface reads 0, so the selection is 1 on pixels 2 to 5 in both directions and 0
      // elsewhere: the right and bottom edges are exclusive.
      doc::Selection selection{raster::new_surface(kGrey8)};
      raster::fill_rect(selection.surface, {2, 2, 6, 6}, std::vector<float>{1});
      document.selection = std::move(selection);
    }
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Layer &top() { return *doc::find_layer_by_id(entry().state->layers, layer); }
  Bytes at(int x, int y) { return fill_bytes_at(engine_test::surface_of(top()), x, y); }
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "edit.fill", std::move(params));
  }
};

TEST(FillCommand, ContentsModesAndOpacityGiveTheirClosedForms) {
  struct Case {
    const char *what;
    json params;
    Bytes under;
    Bytes inside;
    json result;
  };
  // Gray is 128 of 255. Multiply gives 128 x 128 / 255 = 64.25, stored as 64. Linear dodge gives
  // 100 + 128 = 228, and 200 + 128 = 328 is capped at 255. Half of 255 is 127.5, stored as 128. An
  // opacity outside 0..100 is clamped, not refused. Over a transparent pixel the opacity goes into
  // alpha and the colour stays white; with transparency preserved, the colour is still written
  // under alpha 0. The answer gives the contents in lower case, and "color" when none were named.
  const Case cases[] = {
      {"no parameters: the foreground at full strength",
       json::object(),
       {0, 0, 0, 0},
       {0, 0, 0, 255},
       {{"contents", "color"}}},
      {"GRAY in capitals is 128",
       {{"contents", "GRAY"}},
       {0, 0, 0, 0},
       {128, 128, 128, 255},
       {{"contents", "gray"}}},
      {"white at 50 % over nothing",
       {{"contents", "white"}, {"opacity", 50}},
       {0, 0, 0, 0},
       {255, 255, 255, 128},
       {{"contents", "white"}}},
      {"an opacity of 250 is full",
       {{"contents", "white"}, {"opacity", 250}},
       {0, 0, 0, 0},
       {255, 255, 255, 255},
       {{"contents", "white"}}},
      {"an opacity below 0 paints nothing",
       {{"contents", "white"}, {"opacity", -5}},
       {10, 20, 30, 255},
       {10, 20, 30, 255},
       {{"contents", "white"}}},
      {"a given colour",
       {{"contents", "color"}, {"color", "#336699"}},
       {0, 0, 0, 0},
       {0x33, 0x66, 0x99, 255},
       {{"contents", "color"}}},
      {"the background colour",
       {{"contents", "background"}},
       {0, 0, 0, 0},
       {255, 255, 255, 255},
       {{"contents", "background"}}},
      {"multiply by gray halves",
       {{"contents", "gray"}, {"mode", "multiply"}},
       {255, 128, 0, 255},
       {128, 64, 0, 255},
       {{"contents", "gray"}}},
      {"linear dodge (add) by its display name",
       {{"contents", "gray"}, {"mode", "linear dodge (add)"}},
       {100, 200, 0, 255},
       {228, 255, 128, 255},
       {{"contents", "gray"}}},
      {"LINEAR_DODGE by its identifier",
       {{"contents", "gray"}, {"mode", "LINEAR_DODGE"}},
       {100, 200, 0, 255},
       {228, 255, 128, 255},
       {{"contents", "gray"}}},
      {"black at 50 % over white",
       {{"contents", "black"}, {"opacity", 50.0}},
       {255, 255, 255, 255},
       {128, 128, 128, 255},
       {{"contents", "black"}}},
      {"preserve transparency keeps alpha 0",
       {{"contents", "white"}, {"preserveTransparency", true}},
       {0, 0, 0, 0},
       {255, 255, 255, 0},
       {{"contents", "white"}}},
  };
  for (const Case &c : cases) {
    // A new session per case keeps one fill from becoming the backdrop of the next.
    FillSession s(true, c.under);
    EXPECT_THAT(s.run(c.params), HasValue(c.result)) << c.what;
    EXPECT_EQ(s.at(3, 3), c.inside) << c.what;
    EXPECT_EQ(s.at(1, 1), c.under) << c.what << ": outside the selection";
    EXPECT_EQ(s.entry().history.current_name, "Fill") << c.what;
  }
}

TEST(FillCommand, DissolveTakesTheSourceWholeOrLeavesThePixel) {
  FillSession s(false, {10, 20, 30, 255});
  ASSERT_THAT(s.run({{"contents", "white"}, {"mode", "dissolve"}, {"opacity", 50}}), HasValue());
  int taken = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Bytes got = s.at(x, y);
      const bool white = got == Bytes{255, 255, 255, 255};
      // Dissolve uses opacity as a choice per pixel and not as a blend, so a mixed colour is a
      // failure.
      EXPECT_TRUE(white || got == (Bytes{10, 20, 30, 255})) << x << "," << y;
      taken += white ? 1 : 0;
    }
  // At 50 % about 32 of the 64 pixels should be taken. The limits allow 17 to 47, nearly four
  // standard deviations (4 pixels each) to either side.
  EXPECT_GT(taken, 16);
  EXPECT_LT(taken, 48);
}

TEST(FillCommand, RefusesBadParametersWithTheirTextsAndChangesNothing) {
  // One session serves the whole table, which works because a refused fill leaves the state alone.
  // It has a selection, a layer without a mask, no channels, and a history with just state 0.
  FillSession s;
  // A missing pattern name is looked up as an empty one. The content-aware case asks for channel
  // 0, which does not exist, yet the answer is about layer pixels: that check comes before the
  // channel lookup.
  const std::pair<json, const char *> cases[] = {
      {{{"contents", 3}}, "invalid parameters for `edit.fill`: `contents` must be a string, not 3"},
      {{{"contents", "sky"}},
       "invalid parameters for `edit.fill`: unknown contents `sky` "
       "(foreground|background|color|contentAware|pattern|history|black|gray|white)"},
      {{{"mode", "passThrough"}},
       "invalid parameters for `edit.fill`: unknown blend mode `passThrough`"},
      {{{"mode", "glowing"}}, "invalid parameters for `edit.fill`: unknown blend mode `glowing`"},
      {{{"mode", 2}},
       "invalid parameters for `edit.fill`: `mode` must be a blend mode name, not 2"},
      {{{"opacity", "50"}},
       "invalid parameters for `edit.fill`: `opacity` must be a number 0..100, not \"50\""},
      {{{"preserveTransparency", "yes"}},
       "invalid parameters for `edit.fill`: `preserveTransparency` must be true or false, not "
       "\"yes\""},
      {{{"contents", "history"}, {"state", -1}},
       "invalid parameters for `edit.fill`: `state` must be a history state index, not -1"},
      {{{"contents", "history"}, {"state", 1}},
       "invalid parameters for `edit.fill`: no history state 1 (0..=0)"},
      {{{"contents", "pattern"}, {"pattern", "bricks"}},
       "invalid parameters for `edit.fill`: no pattern \"bricks\" (see pattern.list)"},
      {{{"contents", "pattern"}},
       "invalid parameters for `edit.fill`: no pattern \"\" (see pattern.list)"},
      {{{"target", "mask"}},
       "command `edit.fill` is not available right now: the active layer has no layer mask"},
      {{{"target", {{"channel", 0}}}}, "no alpha channel 0 (document has 0)"},
      {{{"contents", "contentAware"}, {"target", {{"channel", 0}}}},
       "Content-Aware fill works on layer pixels only"},
  };
  for (const auto &[params, text] : cases)
    EXPECT_THAT(s.run(params), HasErrorText(text)) << params;
  EXPECT_TRUE(s.entry().history.undo.empty());
  EXPECT_EQ(s.at(3, 3), (Bytes{0, 0, 0, 0}));
  // The same request without a selection gets a different answer, so the selection is checked
  // before the target.
  FillSession unselected(false);
  EXPECT_THAT(unselected.run({{"contents", "contentAware"}, {"target", {{"channel", 0}}}}),
              HasErrorText("Content-Aware fill needs a selection"));
}

TEST(FillCommand, WithoutASelectionTheWholeCanvasIsFilledAndUndoRestoresIt) {
  FillSession s(false, {9, 9, 9, 255});
  // States are shared pointers, so the comparisons below ask for the very same objects: undo and
  // redo switch between kept states and do not rebuild them.
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run({{"contents", "white"}}), HasValue());
  EXPECT_EQ(s.at(0, 0), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(s.at(7, 7), (Bytes{255, 255, 255, 255}));
  const engine::DocState after = s.entry().state;
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
  EXPECT_EQ(s.entry().state, before);
  EXPECT_EQ(s.at(7, 7), (Bytes{9, 9, 9, 255}));
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.redo", json::object()), HasValue());
  EXPECT_EQ(s.entry().state, after);
}

TEST(FillCommand, ASelectionOffTheCanvasChangesNothingButStillAnswers) {
  FillSession s(false);
  {
    // States are immutable, so the setup edits a copy and installs it as a new state. This goes
    // around the history, which is why the undo list can be expected empty below.
    doc::Document document = *s.entry().state;
    doc::Selection selection{raster::new_surface(kGrey8)};
    // This lies wholly outside the 8 x 8 canvas. A plain fill then answers as usual and adds no
    // history step, unlike a content-aware fill, which refuses such a selection.
    raster::fill_rect(selection.surface, {20, 20, 30, 30}, std::vector<float>{1});
    document.selection = std::move(selection);
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  EXPECT_THAT(s.run({{"contents", "black"}}), HasValue(json{{"contents", "black"}}));
  EXPECT_TRUE(s.entry().history.undo.empty());
}

TEST(FillCommand, TheTransparencyLockKeepsAlphaAndOtherTargetsAreFilled) {
  FillSession s(true, {0, 0, 0, 128});
  {
    doc::Document document = *s.entry().state;
    doc::Layer &layer = document.layers[0];
    // The lock on the layer acts like preserveTransparency without the parameter being passed:
    // white replaces the colour and alpha stays at 128.
    layer.locks.transparency = true;
    doc::Mask mask;
    mask.surface = raster::new_surface(kGrey8);
    layer.mask = std::move(mask);
    doc::Channel alpha;
    alpha.name = "Alpha 1";
    alpha.surface = raster::new_surface(kGrey8);
    document.channels.push_back(std::move(alpha));
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  ASSERT_THAT(s.run({{"contents", "white"}}), HasValue());
  EXPECT_EQ(s.at(3, 3), (Bytes{255, 255, 255, 128}));
  // The new mask reads 0, and white at 50 % over 0 gives 127.5, stored as 128. The layer's
  // transparency lock does not hold this target back.
  ASSERT_THAT(s.run({{"contents", "white"}, {"target", "mask"}, {"opacity", 50}}), HasValue());
  EXPECT_EQ(fill_bytes_at(s.top().mask->surface, 3, 3)[0], 128);
  EXPECT_EQ(fill_bytes_at(s.top().mask->surface, 1, 1)[0], 0);
  ASSERT_THAT(s.run({{"contents", "white"}, {"target", {{"channel", 0}}}}), HasValue());
  // Pixel 5 is the last one selected in each direction and pixel 6 the first one outside.
  EXPECT_EQ(fill_bytes_at(s.entry().state->channels[0].surface, 5, 5)[0], 255);
  EXPECT_EQ(fill_bytes_at(s.entry().state->channels[0].surface, 6, 6)[0], 0);
}

TEST(FillCommand, HistoryContentsRestoreAnEarlierStateInsideTheSelection) {
  FillSession s(false, {41, 51, 61, 255});
  ASSERT_THAT(s.run({{"contents", "white"}}), HasValue());
  ASSERT_THAT(s.run({{"contents", "black"}}), HasValue());
  // Held: the opening state (0) and the white one (1); 2 is the current state.
  ASSERT_THAT(s.run({{"contents", "history"}, {"state", 2}}), HasValue());
  // State 2 is the current black image, so filling from it is allowed and leaves the pixel black.
  EXPECT_EQ(s.at(4, 4), (Bytes{0, 0, 0, 255}));
  ASSERT_THAT(s.run({{"contents", "history"}, {"state", 1}}),
              HasValue(json{{"contents", "history"}}));
  EXPECT_EQ(s.at(4, 4), (Bytes{255, 255, 255, 255}));
  // Without `state` the opening state is the source. Half of it over the white left by the
  // previous fill gives (41 + 255) / 2 = 148, (51 + 255) / 2 = 153 and (61 + 255) / 2 = 158.
  ASSERT_THAT(s.run({{"contents", "history"}, {"opacity", 50}}), HasValue());
  EXPECT_EQ(s.at(4, 4), (Bytes{148, 153, 158, 255}));
  // The document has no channel 0, and history contents report that with a text of their own, not
  // the "no alpha channel" one.
  FillSession fresh(false);
  EXPECT_THAT(fresh.run({{"contents", "history"}, {"target", {{"channel", 0}}}}),
              HasErrorText("the target did not exist (as pixels, a mask or a channel) in that "
                           "history state"));
}

TEST(FillCommand, APatternOfTheDocumentTilesFromTheDocumentOrigin) {
  FillSession s;
  {
    doc::Document document = *s.entry().state;
    doc::Pattern pattern;
    pattern.id = "p1";
    pattern.name = "Stripes";
    pattern.width = 2;
    pattern.height = 1;
    pattern.surface = raster::new_surface(engine_test::rgba8);
    raster::write_rect_f32(pattern.surface, {0, 0, 2, 1},
                           std::vector<float>{1, 0, 0, 1, 0, 0, 1, 1});
    document.patterns.push_back(std::move(pattern));
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  // The pattern is found without regard to case, and the answer gives its name as the document
  // spells it.
  EXPECT_THAT(s.run({{"contents", "pattern"}, {"pattern", "stripes"}}),
              HasValue(json{{"contents", "pattern"}, {"pattern", "Stripes"}}));
  // The colour follows the document column modulo the tile width: 2 % 2 = 0 is red and 3 % 2 = 1
  // is blue. With a tile height of 1 the row does not matter.
  EXPECT_EQ(s.at(2, 3), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(s.at(3, 3), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(s.at(1, 3), (Bytes{0, 0, 0, 0}));
}

} // namespace
