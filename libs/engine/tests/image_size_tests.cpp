// "image.imageSize" through the real catalogue: the new size from sides, percentages and print
// size, the resolution, the method each surface is resampled with (compared with the resampler
// itself), what moves with the pixels, the budget and parameter refusals, and undo.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"
#include "image_cmds/image_size.hpp"

#include "support/expected_matchers.hpp"

#include "algo/resample.hpp"
#include "doc/layer.hpp"
#include "doc/live_shape.hpp"
#include "doc/mask.hpp"
#include "doc/shape_content.hpp"
#include "doc/text_content.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// A 200 x 100 RGB document at 72 ppi with one layer holding a hard-edged pattern, a layer mask,
// an alpha channel and a selection, each with its own pattern.
struct SizeSetup {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());

  // Depth and mode are written to the document alone; the surfaces keep the pixel format they were
  // created with. That is enough for the tests below, which use these two arguments to steer the
  // resampling method and the budget.
  explicit SizeSetup(std::uint32_t width = 200, std::uint32_t height = 100,
                     color::SampleFormat depth = color::SampleFormat::U8,
                     color::ColorMode mode = color::ColorMode::Rgb) {
    doc::Document document = engine_test::small_document(width, height, 1);
    document.depth = depth;
    document.mode = mode;
    doc::Layer &layer = document.layers.front();
    raster::Surface &pixels = engine_test::surface_of(layer);
    // Rectangles are given as left, top, right, bottom. Edges such as 7 and 13 are no multiple of
    // 4, so at a factor of 0.25 the edge at 7 falls on 1.75, between two pixels, where
    // interpolation gives another value than picking the nearest pixel.
    raster::fill_rect(pixels, {0, 0, 7, 9}, std::vector<float>{1, 0.5f, 0, 1});
    raster::fill_rect(pixels, {13, 4, 30, 21}, std::vector<float>{0, 0.25f, 1, 1});
    doc::Mask mask;
    mask.surface = raster::new_surface(engine_test::rgba8_grey());
    raster::fill_rect(mask.surface, {3, 3, 11, 17}, std::vector<float>{1});
    layer.mask = mask;
    doc::Channel alpha;
    alpha.surface = raster::new_surface(engine_test::rgba8_grey());
    raster::fill_rect(alpha.surface, {5, 0, 9, 13}, std::vector<float>{1});
    document.channels.push_back(alpha);
    doc::Selection selection;
    selection.surface = raster::new_surface(engine_test::rgba8_grey());
    raster::fill_rect(selection.surface, {1, 2, 19, 5}, std::vector<float>{1});
    document.selection = selection;
    document.guides.horizontal = {40};
    document.guides.vertical = {100};
    // After this move `layer` and `pixels` must not be used, as they point into the local
    // document. The tests reach the content through the active entry from here on.
    engine::add_document(engine, std::move(document));
  }

  // The reference belongs to the state that is current at the call. A commit puts another state
  // into the entry, so a test that compares before and after holds a DocState, which keeps the
  // older document alive.
  const doc::Document &state() const { return *engine::active_entry(engine)->state; }
  // Passes a refusal on unchanged so that the error matchers see the command's own text; on
  // success only the JSON value of the outcome is kept.
  engine::EngineResult<json> size(json params) {
    auto outcome = engine::run_command(engine, "image.imageSize", std::move(params));
    if (!outcome)
      return std::unexpected(outcome.error());
    return outcome->value.json();
  }
};

// Each axis gets its own factor, taken from whole-pixel sides: 200 x 100 to 400 x 50 gives 2 and
// 0.5. The old canvas goes to the resampler along with the source, and the read covers the new
// canvas from its origin, so the vector lines up sample by sample with the one from
// size_test_read.
std::vector<float> size_test_expected(const raster::Surface &source, std::uint32_t from_w,
                                      std::uint32_t from_h, std::uint32_t to_w, std::uint32_t to_h,
                                      algo::ResampleMethod method) {
  std::optional<geom::IntRect> canvas =
      geom::IntRect{0, 0, std::int32_t(from_w), std::int32_t(from_h)};
  const raster::Surface out =
      algo::resample_surface(source, double(to_w) / from_w, double(to_h) / from_h, method, canvas);
  return raster::read_rect_f32(out, {0, 0, std::int32_t(to_w), std::int32_t(to_h)});
}

// Expects the resized document: its canvas decides how many samples are read, and with the earlier
// document the vector would have another length than the expected one.
std::vector<float> size_test_read(const raster::Surface &surface, const doc::Document &document) {
  return raster::read_rect_f32(surface, doc::canvas_rect(document));
}

TEST(ImageSize, NewSizeFromSidesPercentAndPrintSize) {
  struct Case {
    json params;
    std::uint32_t width, height;
    float resolution;
  };
  // Height 33 gives width 33 / 100 * 200 = 66. A width of 0.4 and its height of 0.2 both round to
  // 0 and are raised to 1. An explicit side overrides the percentage for that side alone, so 300
  // goes with 50% of 100. Keeping the print size at 144 ppi doubles the pixels, since 144 / 72 =
  // 2, unless a side is given or resampling is off. A width of 1000000 is cut to 300000.
  const std::vector<Case> cases = {
      {{{"width", 50}}, 50, 25, 72},
      {{{"height", 33}}, 66, 33, 72},
      {{{"width", 0.4}}, 1, 1, 72},
      {{{"width", 51.5}}, 52, 26, 72}, // halves round away from zero; the height from 51.5
      {{{"percent", 50}, {"width", 300}}, 300, 50, 72},
      {{{"percent", 25}}, 50, 25, 72},
      {{{"resolution", 300}}, 200, 100, 300},
      {{{"resolution", 0}}, 200, 100, 1},
      {{{"keepPrintSize", true}, {"resolution", 144}}, 400, 200, 144},
      {{{"keepPrintSize", true}, {"resolution", 144}, {"resample", "none"}}, 200, 100, 144},
      {{{"keepPrintSize", true}}, 200, 100, 72},
      {{{"keepPrintSize", true}, {"width", 100}, {"resolution", 144}}, 100, 50, 144},
      {{{"width", 400}, {"resample", "none"}}, 200, 100, 72},
      {{{"width", "400"}}, 200, 100, 72}, // a side of the wrong type counts as absent
      {{{"width", 1000000}, {"height", 1}}, 300000, 1, 72},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.params.dump());
    // Each case needs a new 200 x 100 document; with a shared one, every expected size would
    // depend on the cases run before it.
    SizeSetup s;
    auto result = s.size(c.params);
    ASSERT_TRUE(result) << result.error().display();
    // The command answers with the size it settled on, which can differ from the request: 1000000
    // comes back as 300000.
    EXPECT_EQ(*result, (json{{"width", c.width}, {"height", c.height}}));
    EXPECT_EQ(s.state().size.width, c.width);
    EXPECT_EQ(s.state().size.height, c.height);
    EXPECT_FLOAT_EQ(s.state().resolution_dpi, c.resolution);
    // This also holds for the cases that leave both size and resolution as they were, so a call
    // without visible effect still names the current history state.
    EXPECT_EQ(engine::active_entry(s.engine)->history.current_name, "Image Size");
  }
}

// The comparison is exact, with no tolerance: both sides come from the same resampler with the
// same factors, and a tolerance could hide a wrong choice of method between two similar kernels.
TEST(ImageSize, PixelsFollowTheMethodWhileMasksChannelsAndSelectionGoBilinear) {
  using M = algo::ResampleMethod;
  struct Case {
    json params;
    std::uint32_t width, height;
    M pixels;
    color::ColorMode mode = color::ColorMode::Rgb;
  };
  // A number is not taken as a method code, so 6 falls back to Bicubic just as an unknown name
  // does. "automatic" looks at the new size: 400 x 50 enlarges one side and gets PreserveDetails,
  // while 100 x 50 shrinks both and gets BicubicSharper. Indexed mode overrides the request with
  // Nearest, which creates no colours by mixing neighbours.
  const std::vector<Case> cases = {
      {{{"width", 50}}, 50, 25, M::Bicubic},
      {{{"width", 70}, {"resample", "nearest"}}, 70, 35, M::Nearest},
      {{{"width", 70}, {"resample", "nearestNeighbor"}}, 70, 35, M::Nearest},
      {{{"width", 310}, {"resample", "bilinear"}}, 310, 155, M::Bilinear},
      {{{"width", 90}, {"resample", "bicubicSmoother"}}, 90, 45, M::BicubicSmoother},
      {{{"width", 90}, {"resample", "bicubicSharper"}}, 90, 45, M::BicubicSharper},
      {{{"width", 90}, {"resample", "bicubicAutomatic"}}, 90, 45, M::BicubicAutomatic},
      {{{"width", 90}, {"resample", "lanczos"}}, 90, 45, M::Lanczos},
      {{{"width", 90}, {"resample", "Lanczos"}}, 90, 45, M::Bicubic}, // names are exact
      {{{"width", 90}, {"resample", 6}}, 90, 45, M::Bicubic},
      {{{"width", 400}, {"height", 50}, {"resample", "automatic"}}, 400, 50, M::PreserveDetails},
      {{{"width", 100}, {"resample", "automatic"}}, 100, 50, M::BicubicSharper},
      {{{"width", 90}, {"resample", "lanczos"}}, 90, 45, M::Nearest, color::ColorMode::Indexed},
      {{{"width", 90}, {"resample", "automatic"}}, 90, 45, M::Nearest, color::ColorMode::Indexed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.params.dump());
    SizeSetup s(200, 100, color::SampleFormat::U8, c.mode);
    // Holding the old state keeps its surfaces available as sources for the expected values after
    // the command has replaced it.
    const engine::DocState before = engine::active_entry(s.engine)->state;
    ASSERT_TRUE(s.size(c.params));
    const doc::Document &after = s.state();
    const doc::Layer &layer = after.layers.front();
    EXPECT_EQ(size_test_read(engine_test::surface_of(layer), after),
              size_test_expected(engine_test::surface_of(before->layers.front()), 200, 100, c.width,
                                 c.height, c.pixels));
    // Mask, channel and selection expect Bilinear in every row, even where the layer takes
    // Nearest, so their hard edges may turn soft while the pixels stay hard.
    EXPECT_EQ(size_test_read(layer.mask->surface, after),
              size_test_expected(before->layers.front().mask->surface, 200, 100, c.width, c.height,
                                 M::Bilinear));
    EXPECT_EQ(size_test_read(after.channels.front().surface, after),
              size_test_expected(before->channels.front().surface, 200, 100, c.width, c.height,
                                 M::Bilinear));
    EXPECT_EQ(
        size_test_read(after.selection->surface, after),
        size_test_expected(before->selection->surface, 200, 100, c.width, c.height, M::Bilinear));
  }
}

// Going from 200 to 50 is a factor of 0.25 on both axes, so the horizontal guide moves from 40 to
// 10 and the vertical one from 100 to 25.
TEST(ImageSize, GuidesFollowAndUndoRedoSwapTheExactStates) {
  SizeSetup s;
  const engine::DocState before = engine::active_entry(s.engine)->state;
  ASSERT_TRUE(s.size({{"width", 50}}));
  EXPECT_EQ(s.state().guides.horizontal, std::vector<double>{10});
  EXPECT_EQ(s.state().guides.vertical, std::vector<double>{25});
  const engine::DocState after = engine::active_entry(s.engine)->state;
  ASSERT_TRUE(engine::undo(s.engine));
  // DocState is a shared pointer, so this compares addresses: undo must bring back the very same
  // document object, not an equal copy. The check after redo works the same way.
  EXPECT_EQ(engine::active_entry(s.engine)->state, before);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(engine::active_entry(s.engine)->state, after);

  // The same size changes no surface: every tile stays shared with the earlier state.
  SizeSetup same;
  const engine::DocState first = engine::active_entry(same.engine)->state;
  ASSERT_TRUE(same.size({{"width", 200}}));
  EXPECT_EQ(engine_test::surface_of(same.state().layers.front()).tiles,
            engine_test::surface_of(first->layers.front()).tiles);
}

TEST(ImageSize, DocumentSpaceContentAndSamplersFollowTheScale) {
  SizeSetup s;
  // The current state is const and shared, so the extra content goes into a copy that later
  // replaces it.
  doc::Document document = s.state();
  doc::GradientFill diagonal, upright;
  diagonal.angle = 45;
  diagonal.offset = {3, 4};
  upright.angle = 90;
  // The order of the pushes fixes the indices used in the checks: 0 is the fixture's layer, then 1
  // Diagonal, 2 Upright, 3 Type, 4 Group and 5 Shape.
  document.layers.push_back(doc::new_layer("Diagonal", doc::FillContent{diagonal}));
  document.layers.push_back(doc::new_layer("Upright", doc::FillContent{upright}));
  doc::TextContent text;
  text.transform = geom::Affine::translate(10, 20);
  document.layers.push_back(doc::new_layer("Type", std::move(text)));
  doc::Shadow shadow;
  shadow.distance = 10;
  shadow.size = 4;
  doc::Layer grouped =
      doc::new_layer("Shadowed", doc::RasterContent{raster::new_surface(engine_test::rgba8)});
  // The shadow sits on a layer inside a group, so its check only passes when scaling descends into
  // the children.
  grouped.effects.items.push_back(doc::DropShadow{shadow});
  doc::GroupContent group;
  group.children.push_back(std::move(grouped));
  document.layers.push_back(doc::new_layer("Group", std::move(group)));
  doc::ShapeContent shape;
  doc::LiveShape::Rect box;
  box.rect = {10, 20, 30, 40};
  box.radii = {4, 4, 0, 0};
  shape.live = doc::LiveShape{box};
  document.layers.push_back(doc::new_layer("Shape", std::move(shape)));
  doc::Note note;
  note.position = {100, 50};
  note.popup = {100, 50, 140, 90};
  document.notes.push_back(note);
  doc::Slice slice;
  slice.rect = {10, 10, 30, 31};
  document.slices.list.push_back(slice);
  const std::uint64_t bottom = document.layers.front().id;
  engine::DocumentEntry &entry = *engine::active_entry(s.engine);
  // Replaces the state directly, without a history step. The canvas points are set separately
  // because they belong to the entry and not to the document.
  entry.state = std::make_shared<const doc::Document>(std::move(document));
  entry.canvas_points = {{199.5, 99.5}, {10, 10}};

  // Uneven factors, 2 across and 0.5 down, reveal swapped axes and show which values use a mean
  // instead.
  ASSERT_TRUE(s.size({{"width", 400}, {"height", 50}}));
  const doc::Document &after = s.state();
  const auto fill_of = [&](std::size_t i) {
    return std::get<doc::GradientFill>(std::get<doc::FillContent>(after.layers[i].content).fill);
  };
  EXPECT_NEAR(fill_of(1).angle, 14.0362435f, 1e-5); // atan(0.5 / 2) of the 45° direction
  EXPECT_EQ(fill_of(1).offset, (std::pair<float, float>{3, 4})); // a scale keeps the offset
  // An upright direction has no horizontal part, so stretching the axes differently cannot turn
  // it.
  EXPECT_EQ(fill_of(2).angle, 90);
  // The scale is applied after the text's own transform, so the translation is scaled too: 10 * 2
  // = 20 and 20 * 0.5 = 10.
  EXPECT_EQ(std::get<doc::TextContent>(after.layers[3].content).transform.m,
            (std::array<double, 6>{2, 0, 0, 0.5, 20, 10}));
  const auto &children = std::get<doc::GroupContent>(after.layers[4].content).children;
  const auto &scaled = std::get<doc::DropShadow>(children.front().effects.items.front()).fx;
  EXPECT_FLOAT_EQ(scaled.distance, 12.5f); // by the mean factor (2 + 0.5) / 2
  EXPECT_FLOAT_EQ(scaled.size, 5);
  const auto &live = std::get<doc::ShapeContent>(after.layers[5].content).live;
  ASSERT_TRUE(live);
  const auto &scaled_box = std::get<doc::LiveShape::Rect>(live->shape);
  EXPECT_EQ(scaled_box.rect, (std::array<double, 4>{20, 10, 60, 20}));
  // Corner radii have no axis of their own and take the mean factor: 4 * 1.25 = 5. A radius of 0
  // stays 0.
  EXPECT_EQ(scaled_box.radii, (std::array<double, 4>{5, 5, 0, 0}));
  EXPECT_EQ(after.notes.front().position, (geom::Point{200, 25}));
  EXPECT_EQ(after.notes.front().popup, (geom::Rect{200, 25, 280, 45}));
  EXPECT_EQ(after.slices.list.front().rect, (geom::IntRect{20, 5, 60, 16})); // 15.5 rounds up
  EXPECT_EQ(after.layers.front().id, bottom);
  const auto &points = engine::active_entry(s.engine)->canvas_points;
  ASSERT_EQ(points.size(), 2u);
  // Points keep their fractions, unlike slices, which land on whole pixels: 99.5 * 0.5 = 49.75.
  EXPECT_DOUBLE_EQ(points[0].x, 399);
  EXPECT_DOUBLE_EQ(points[0].y, 49.75);
  EXPECT_DOUBLE_EQ(points[1].x, 20);
  EXPECT_DOUBLE_EQ(points[1].y, 5);
}

TEST(ImageSize, RefusalsChangeNothing) {
  const std::string prefix = "invalid parameters for `image.imageSize`: ";
  const std::string budget_tail =
      " megapixels. Choose a smaller size, or turn Resample off to change only the resolution";
  struct Case {
    json params;
    std::string text;
    color::SampleFormat depth = color::SampleFormat::U8;
  };
  // A `percent` that is present must be a positive number, even beside a valid width; null and
  // "50" are refused, whereas a side of the wrong type is ignored. The last case, 1200 megapixels,
  // lies between the two limits, so it is refused only because the document is U16: at U8 the
  // limit would be 2147.
  const std::vector<Case> cases = {
      {{{"percent", 0}}, prefix + "`percent` must be a positive number"},
      {{{"percent", -5}}, prefix + "`percent` must be a positive number"},
      {{{"percent", "50"}}, prefix + "`percent` must be a positive number"},
      {{{"percent", nullptr}, {"width", 10}}, prefix + "`percent` must be a positive number"},
      {{{"width", 50000}, {"height", 50000}},
       prefix +
           "50000 x 50000 px is 2500 megapixels; resampling at this bit depth is limited to "
           "2147" +
           budget_tail},
      {{{"width", 40000}, {"height", 30000}},
       prefix +
           "40000 x 30000 px is 1200 megapixels; resampling at this bit depth is limited to "
           "1073" +
           budget_tail,
       color::SampleFormat::U16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.params.dump());
    SizeSetup s(200, 100, c.depth);
    const engine::DocState before = engine::active_entry(s.engine)->state;
    EXPECT_THAT(s.size(c.params), HasErrorText(c.text));
    // The same pointer and an empty undo list together show that the refusal came before any
    // commit.
    EXPECT_EQ(engine::active_entry(s.engine)->state, before);
    EXPECT_TRUE(engine::active_entry(s.engine)->history.undo.empty());
  }
  // Without resampling the budget does not apply.
  SizeSetup s;
  EXPECT_TRUE(s.size({{"width", 50000}, {"height", 50000}, {"resample", "none"}}));

  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(
      engine::run_command(empty, "image.imageSize", {{"width", 10}}),
      HasErrorText("command `image.imageSize` is not available right now: no document open"));
}

// An empty or unknown name gives 2, the code of "bicubic", instead of an error. "automatic" has a
// code of its own, as the method can only be settled once the sizes are known.
TEST(ImageSize, ResampleMethodNamesAndBudgetLimits) {
  const std::vector<std::pair<std::string, std::uint8_t>> names = {{"nearest", 0},
                                                                   {"nearestNeighbor", 0},
                                                                   {"bilinear", 1},
                                                                   {"bicubic", 2},
                                                                   {"bicubicSmoother", 3},
                                                                   {"bicubicSharper", 4},
                                                                   {"bicubicAutomatic", 5},
                                                                   {"lanczos", 6},
                                                                   {"preserveDetails", 7},
                                                                   {"none", 8},
                                                                   {"automatic", 10},
                                                                   {"Bicubic", 2},
                                                                   {"", 2},
                                                                   {"cubic", 2}};
  for (const auto &[name, code] : names)
    EXPECT_EQ(engine::parse_resample_method(name), code) << name;
  struct Limit {
    color::ColorMode mode;
    color::SampleFormat sample;
    const char *limit;
  };
  // The figures match 2^33 bytes divided by the bytes of one pixel including alpha: RGB at U16
  // takes 8 bytes, giving 1073 megapixels, CMYK at U8 takes 5, giving 1717, and grayscale at U8
  // takes 2, giving 4294.
  const std::vector<Limit> limits = {
      {color::ColorMode::Rgb, color::SampleFormat::U16, "1073"},
      {color::ColorMode::Rgb, color::SampleFormat::F32, "536"},
      {color::ColorMode::Cmyk, color::SampleFormat::U8, "1717"},
      {color::ColorMode::Grayscale, color::SampleFormat::U8, "4294"},
  };
  for (const Limit &l : limits) {
    // 100000 x 100000 is 10000 megapixels, above every limit in the table, so each row reaches the
    // message that states its limit.
    auto refused = engine::check_resample_budget("x", l.sample, l.mode, 100000, 100000, "!");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find(std::string("limited to ") + l.limit + " megapixels"),
              std::string::npos)
        << refused.error().display();
  }
  // 46340 x 46340 is 2147395600 pixels, slightly more than 2147 megapixels, and still passes: the
  // figure in the messages is cut to whole megapixels, while the check uses the finer value.
  EXPECT_TRUE(engine::check_resample_budget("x", color::SampleFormat::U8, color::ColorMode::Rgb,
                                            46340, 46340, ""));
  // The product of these sides just fits in 64 bits, but multiplying it by the bytes per pixel
  // would not. The check must still refuse and not wrap round to a small number.
  EXPECT_FALSE(engine::check_resample_budget("x", color::SampleFormat::F32, color::ColorMode::Cmyk,
                                             4294967295u, 4294967295u, ""));
}

} // namespace
