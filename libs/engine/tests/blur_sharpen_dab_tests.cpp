// The Blur and Sharpen dab processor: the mix weight from coverage, strength and spacing, the
// sigma limits, the untouched block outside the dab, and sharpening within the 3 x 3 range. Then
// the Blur and Sharpen strokes end to end through the catalogue: a blur across a hard edge
// softens it only under the stroke, sharpening with protect detail stays within each pixel's
// 3 x 3 range, strength and spacing weaken the effect, bad parameters are refused with their
// texts, and undo and redo bring back the exact states; plus the tool set-up's parameter rules.

#include "engine_fixture.hpp"

#include "channel_cmds/blur_sharpen_dab.hpp"
#include "paint_cmds/dab_tool.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One grey channel without alpha: a bright column at x = 4 on 0.2, over 9 x 5 pixels.
std::vector<float> dab_block() {
  // Samples lie row by row, so pixel (x, y) is at y * 9 + x. The bright column is the middle one,
  // with four darker columns on either side.
  std::vector<float> samples(9 * 5, 0.2f);
  for (std::size_t y = 0; y < 5; ++y)
    samples[y * 9 + 4] = 0.8f;
  return samples;
}

// Fixes the brush size at 10 and the layout at one channel without alpha, to match dab_block, so a
// test varies just the values that matter to it.
engine::BlurSharpenSettings grey_settings(bool sharpen, float strength, float spacing,
                                          bool protect = true) {
  return engine::blur_sharpen_settings(sharpen, 10, strength, spacing, protect, false, 1);
}

// The expected weights follow 1 - (1 - coverage * strength) ^ (spacing / 100), with spacing
// counted as at most 100. At coverage 0.5 and spacing 25 that is 1 - 0.5 ^ 0.25, about 0.159. Four
// such dabs leave 0.841 ^ 4 = 0.5 of the original, the same as one dab at spacing 100, so
// overlapping dabs don't build up too fast.
TEST(BlurSharpenDab, MixWeightAndOverlap) {
  struct Case {
    float coverage, strength, spacing;
    double weight; // of the filtered value
  };
  const Case cases[] = {
      {1, 100, 100, 1.0},    {0.5f, 100, 25, 1 - std::pow(0.5, 0.25)},
      {0.5f, 100, 300, 0.5}, {1, 1, 100, 0.01},
      {0, 100, 100, 0},
  };
  const geom::IntRect rect{0, 0, 9, 5};
  std::vector<float> reference = dab_block();
  const std::vector<float> full(45, 1.0f);
  // Full coverage, strength and spacing give a weight of 1, so this run leaves the purely filtered
  // values in the reference block for the cases to mix towards.
  engine::blur_sharpen_dab(grey_settings(false, 100, 100), {reference, rect, 1},
                           {rect, full}); // the filtered values
  for (const Case &c : cases) {
    // The dab writes into the samples it is given, so each case starts from a fresh block.
    std::vector<float> samples = dab_block();
    const std::vector<float> coverage(45, c.coverage);
    engine::blur_sharpen_dab(grey_settings(false, c.strength, c.spacing), {samples, rect, 1},
                             {rect, coverage});
    // Index 2 * 9 + 4 is the middle of the bright column, which starts at 0.8. The result must lie
    // the weighted part of the way to the filtered value: weight 0 keeps 0.8 and weight 0.5 lands
    // halfway.
    const double expected = 0.8 + (reference[2 * 9 + 4] - 0.8) * c.weight;
    EXPECT_NEAR(samples[2 * 9 + 4], expected, 1e-5) << c.coverage << " " << c.spacing;
  }
  std::vector<float> samples = dab_block();
  // Four values cover the 2 x 2 dab from (20, 20) to (22, 22), which lies wholly outside the 9 x 5
  // block.
  const std::vector<float> coverage(4, 1.0f);
  engine::blur_sharpen_dab(grey_settings(false, 100, 100), {samples, rect, 1},
                           {{20, 20, 22, 22}, coverage});
  EXPECT_EQ(samples, dab_block()) << "a dab off the block changes nothing";
  // Sigma doesn't simply scale with the brush: size 10 gives 1 and size 200, twenty times larger,
  // gives 4.
  EXPECT_EQ(engine::blur_sharpen_settings(false, 10, 50, 25, true, true, 3).sigma, 1.0f);
  EXPECT_EQ(engine::blur_sharpen_settings(false, 200, 50, 25, true, true, 3).sigma, 4.0f);
  EXPECT_EQ(engine::blur_sharpen_step_name(true), "Sharpen Tool");
}

TEST(BlurSharpenDab, SharpenKeepsWithinTheNeighbourhoodWhenProtected) {
  const geom::IntRect rect{0, 0, 9, 5};
  const std::vector<float> coverage(45, 1.0f);
  std::vector<float> kept = dab_block();
  engine::blur_sharpen_dab(grey_settings(true, 100, 100, true), {kept, rect, 1}, {rect, coverage});
  // The block holds just 0.2 and 0.8, so no 3 x 3 neighbourhood can reach outside that range. The
  // small tolerance allows for float rounding.
  for (const float v : kept) {
    EXPECT_GE(v, 0.2f - 1e-6f);
    EXPECT_LE(v, 0.8f + 1e-6f);
  }
  std::vector<float> free = dab_block();
  engine::blur_sharpen_dab(grey_settings(true, 100, 100, false), {free, rect, 1}, {rect, coverage});
  EXPECT_GT(free[2 * 9 + 4], 0.8f) << "without protection the peak overshoots";
}

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Float samples keep small differences that 8-bit storage would round away, which the tight
// tolerances below depend on.
constexpr color::PixelFormat focus_rgba_f32{color::ColorMode::Rgb, color::SampleFormat::F32, true};

// 64 x 64, one opaque float layer: `left` grey for x < 32, `right` grey from x = 32.
struct FocusFixture {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  explicit FocusFixture(float left = 0, float right = 1) {
    doc::Document document = engine_test::small_document();
    // The reference points into the local document, so the surface is replaced and filled before
    // the document is moved into the engine.
    raster::Surface &surface = engine_test::surface_of(document.layers[0]);
    surface = raster::new_surface(focus_rgba_f32);
    raster::fill_rect(surface, {0, 0, 32, 64}, std::vector<float>{left, left, left, 1});
    raster::fill_rect(surface, {32, 0, 64, 64}, std::vector<float>{right, right, right, 1});
    engine::add_document(engine, std::move(document));
  }
  // The entry and its layer are looked up on each call, because a command, an undo or a redo may
  // have installed another state since the last one.
  const raster::Surface &pixels() {
    const engine::DocumentEntry &entry = *engine::active_entry(engine);
    return engine_test::surface_of(
        *doc::find_layer_by_id(entry.state->layers, *entry.active_layer));
  }
  std::vector<float> all() { return raster::read_rect_f32(pixels(), {0, 0, 64, 64}); }
  // The fixture paints equal red, green and blue, so one channel is enough to follow the edge.
  float red(int x, int y) {
    std::array<float, 4> px{};
    raster::read_pixel_f32(pixels(), x, y, px);
    return px[0];
  }
  // Waits for the command to finish, so a test can read the pixels or the history straight
  // afterwards.
  engine::EngineResult<json> run(std::string_view id, const json &params) {
    return engine::execute_and_wait(engine, id, params);
  }
};

// A horizontal stroke across the edge at y = 16 with a hard 10 px brush.
json across_edge(json extra = json::object()) {
  json params = {{"points", {{20, 16.5}, {44, 16.5}}},
                 {"size", 10},
                 {"hardness", 100},
                 {"strength", 100},
                 {"spacing", 25}};
  params.update(extra);
  return params;
}

// A single dab on the edge.
json click_on_edge(json extra) {
  json params = {{"points", {{32, 32}}}, {"size", 10}, {"hardness", 100}};
  params.update(extra);
  return params;
}

TEST(FocusStroke, BlurSoftensTheEdgeOnlyUnderTheStroke) {
  FocusFixture f;
  const std::vector<float> before = f.all();
  const auto result = f.run("paint.blur", across_edge());
  ASSERT_THAT(result, HasValue());
  // The damage is x, y, width and height, so the far edges are found by adding the size to the
  // origin.
  const json &damage = (*result)["damage"];
  EXPECT_LE(damage[1].get<int>(), 11);
  EXPECT_LE(damage[1].get<int>() + damage[3].get<int>(), 30) << "the damage hugs the stroke";
  // Column 31 is the last black one and column 32 the first white one, so the blur must lighten
  // the former and darken the latter.
  EXPECT_GT(f.red(31, 16), 0.05f);
  EXPECT_LT(f.red(32, 16), 0.95f);
  EXPECT_EQ(f.red(31, 40), 0.0f) << "the edge away from the stroke stays hard";
  EXPECT_EQ(f.red(32, 40), 1.0f);
  const int x0 = damage[0], y0 = damage[1], x1 = x0 + damage[2].get<int>(),
            y1 = y0 + damage[3].get<int>();
  // Pixels outside the reported damage must be exactly as they were. A change there would not be
  // covered by the rectangle a caller uses to refresh.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (x < x0 || x >= x1 || y < y0 || y >= y1) {
        ASSERT_EQ(f.red(x, y), x < 32 ? 0.0f : 1.0f) << x << "," << y;
      }
  const engine::DocumentEntry &entry = *engine::active_entry(f.engine);
  EXPECT_EQ(entry.history.current_name, "Blur Tool");

  // The blurred pixels are kept so that redo can be compared with them exactly, just as undo is
  // compared with the pixels from before the stroke.
  const std::vector<float> blurred = f.all();
  ASSERT_THAT(f.run("edit.undo", json::object()), HasValue());
  EXPECT_EQ(f.all(), before);
  ASSERT_THAT(f.run("edit.redo", json::object()), HasValue());
  EXPECT_EQ(f.all(), blurred);
}

TEST(FocusStroke, SharpenWithProtectDetailStaysInTheNeighbourhoodRange) {
  // Greys of 0.3 and 0.7 leave room below and above, so an overshoot on either side of the edge
  // can show without reaching black or white.
  FocusFixture kept(0.3f, 0.7f);
  ASSERT_THAT(kept.run("paint.sharpen", across_edge()), HasValue());
  EXPECT_EQ(engine::active_entry(kept.engine)->history.current_name, "Sharpen Tool");
  const std::vector<float> sharpened = kept.all();
  // Steps over four samples at a time to read red and skip alpha, which is 1 and would fail the
  // upper bound.
  for (std::size_t i = 0; i < sharpened.size(); i += 4) {
    ASSERT_GE(sharpened[i], 0.3f - 1e-6f);
    ASSERT_LE(sharpened[i], 0.7f + 1e-6f);
  }
  FocusFixture free(0.3f, 0.7f);
  ASSERT_THAT(free.run("paint.sharpen", across_edge({{"protectDetail", false}})), HasValue());
  EXPECT_LT(free.red(31, 16), 0.3f) << "unprotected sharpening overshoots on the dark side";
  EXPECT_GT(free.red(32, 16), 0.7f);
}

TEST(FocusStroke, StrengthAndSpacingWeakenEachDab) {
  // Each call uses a new fixture and a single dab. Pixel (32, 32) starts at 1, so the returned
  // value is how far the blur darkened it.
  const auto change = [](json params) {
    FocusFixture f;
    EXPECT_THAT(f.run("paint.blur", click_on_edge(std::move(params))), HasValue());
    return 1.0f - f.red(32, 32);
  };
  const float full = change({{"strength", 100}, {"spacing", 100}});
  const float weak = change({{"strength", 10}, {"spacing", 100}});
  const float faint = change({{"strength", 1}, {"spacing", 100}});
  const float half = change({{"strength", 50}, {"spacing", 100}});
  const float close = change({{"strength", 50}, {"spacing", 25}});
  EXPECT_GT(full, 0.1f);
  EXPECT_NEAR(weak, full * 0.1f, 1e-4f) << "at 100 % spacing the weight is the coverage";
  EXPECT_GT(faint, 0.0f);
  EXPECT_LT(faint, weak);
  // At strength 50 and full coverage the weight is 0.5 at spacing 100 and 1 - 0.5 ^ 0.25, about
  // 0.159, at spacing 25. The closer dab therefore makes about 0.32 of the change.
  EXPECT_NEAR(close, half * (1 - std::pow(0.5f, 0.25f)) / 0.5f, 1e-4f)
      << "closer dabs each mix in less";
  // A strength given as text is not converted to a number: the default of 50 applies, so the
  // result equals that of an explicit 50.
  EXPECT_EQ(change({{"strength", "80"}, {"spacing", 100}}),
            change({{"strength", 50}, {"spacing", 100}}));
  // Strength 0 is raised to 1 and so gives exactly the faint result, not an unchanged pixel.
  EXPECT_EQ(change({{"strength", 0}, {"spacing", 100}}), faint);
  EXPECT_NEAR(change({{"strength", 100}, {"spacing", 100}, {"opacity", 50}}), full * 0.5f, 1e-6f);
}

TEST(FocusStroke, SelectionLimitsTheStroke) {
  FocusFixture f;
  engine::DocumentEntry &entry = *engine::active_entry(f.engine);
  doc::Document selected = *entry.state;
  raster::Surface mask = raster::new_surface(engine_test::rgba8_grey());
  // Selects rows 0 to 15, which cuts through the stroke: row 15 is inside the selection, while row
  // 16, the stroke's centre row, is not.
  raster::fill_rect(mask, {0, 0, 64, 16}, std::vector<float>{1});
  selected.selection = doc::Selection{std::move(mask), 1, true};
  entry.state = std::make_shared<doc::Document>(std::move(selected));
  ASSERT_THAT(f.run("paint.blur", across_edge()), HasValue());
  EXPECT_GT(f.red(31, 15), 0.05f) << "selected pixels blur";
  for (int y = 16; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(f.red(x, y), x < 32 ? 0.0f : 1.0f) << "unselected " << x << "," << y;
}

TEST(FocusStroke, BadParametersLeaveTheDocumentAlone) {
  struct Case {
    json params;
    std::string text;
  };
  // The first four cases fail on the parameters themselves and their texts name the command. The
  // last one is well formed but asks for a channel that this document lacks, so its text speaks of
  // the document instead.
  const Case cases[] = {
      {json::object(), "invalid parameters for `paint.blur`: missing `points`"},
      {{{"points", json::array()}}, "invalid parameters for `paint.blur`: `points` is empty"},
      {{{"points", {{1e9, 0}}}},
       "invalid parameters for `paint.blur`: point coordinates must be finite and within "
       "±1000000"},
      {{{"points", {{1, 1}}}, {"size", 6000}},
       "invalid parameters for `paint.blur`: brush size must be finite and at most 5000 px"},
      {{{"points", {{1, 1}}}, {"target", {{"channel", 3}}}}, "no alpha channel 3 (document has 0)"},
  };
  for (const Case &c : cases) {
    FocusFixture f;
    const std::vector<float> before = f.all();
    EXPECT_THAT(f.run("paint.blur", c.params), HasErrorText(c.text)) << c.params.dump();
    EXPECT_EQ(f.all(), before);
    // A refused command must not leave an undo step behind, or the next undo would appear to do
    // nothing.
    EXPECT_TRUE(engine::active_entry(f.engine)->history.undo.empty());
  }
}

TEST(FocusStroke, ToolSetUp) {
  const auto tool = [](std::string_view id, json params, float size = 10) {
    return engine::parse_dab_tool(id, params, size);
  };
  EXPECT_THAT(tool("paint.smudge", json::object()),
              HasErrorText("invalid parameters for `paint.smudge`: not a sequential-dab tool"));
  // Strength 500 is brought down to 100. The text "no" is not a boolean, so protect detail keeps
  // its default of true, whereas a real false is accepted below.
  const auto sharpen = tool("paint.sharpen", {{"strength", 500}, {"protectDetail", "no"}});
  ASSERT_THAT(sharpen, HasValue());
  EXPECT_EQ(sharpen->strength_percent, 100);
  EXPECT_TRUE(sharpen->protect_detail);
  EXPECT_EQ(sharpen->step_name, "Sharpen Tool");
  EXPECT_FALSE(tool("paint.sharpen", {{"protectDetail", false}})->protect_detail);
  EXPECT_EQ(tool("paint.blur", json::object())->strength_percent, 50);
  // The filter reads pixels around the dab, and this margin says how many. It grows with the brush
  // but far more slowly: from 4 at size 10 to 13 at size 1000.
  EXPECT_EQ(engine::dab_filter_margin(*tool("paint.blur", json::object(), 10)), 4);
  EXPECT_EQ(engine::dab_filter_margin(*tool("paint.blur", json::object(), 1000)), 13);
}

} // namespace
