// Recording measurements into the engine's log: the source chosen, the selection split into
// features and measured, the ruler and count rows, the data points kept, and the counters
// untouched by a failure.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/measurement_log.hpp"
#include "engine/utc_timestamp.hpp"
#include "image_cmds/analysis_selection_features.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

constexpr const char *kRecord = "image.analysis.recordMeasurements";

// Makes a one-channel 8-bit selection and fills each rectangle with `coverage`. A value below one
// half matters to the refusal test, where 0.4 counts as not selected.
doc::Selection selection_of(std::initializer_list<geom::IntRect> rects, float coverage = 1) {
  doc::Selection selection{raster::new_surface(
      color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
  for (const geom::IntRect &rect : rects)
    raster::fill_rect(selection.surface, rect, std::vector<float>{coverage});
  return selection;
}

// A 32 x 24 document of one opaque layer of `grey` (0..1), with an optional selection.
engine::Engine record_engine(float grey = 0.5f, std::optional<doc::Selection> selection = {},
                             color::SampleFormat depth = color::SampleFormat::U8) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(32, 24);
  // The name is set because the rows repeat it under `document`.
  document.name = "sample.png";
  // Sets the depth the document declares; the layer's surface is not converted here.
  document.depth = depth;
  // Red, green and blue are equal, so the expected gray value does not depend on how the channels
  // are weighted.
  raster::fill_rect(engine_test::surface_of(document.layers[0]), geom::IntRect{0, 0, 32, 24},
                    std::vector<float>{grey, grey, grey, 1});
  document.selection = std::move(selection);
  engine::add_document(engine, std::move(document));
  return engine;
}

// The entry holds its document as a shared constant object, so the change is made on a copy that
// then replaces it. No command runs, so there is no history step. A document must be active.
void edit_measurement(engine::Engine &engine, const std::function<void(doc::Measurement &)> &fn) {
  engine::DocumentEntry *entry = engine::active_entry(engine);
  doc::Document next = *entry->state;
  fn(next.measurement);
  entry->state = std::make_shared<const doc::Document>(std::move(next));
}

// Runs the record command and reports a failure with its error text. It then returns null JSON, so
// the test continues to its own checks.
json record(engine::Engine &engine, const json &params) {
  auto result = engine::execute_and_wait(engine, kRecord, params);
  EXPECT_TRUE(result) << params.dump() << ": " << (result ? "" : result.error().display());
  return result ? *result : json();
}

// A given time keeps the rows independent of the clock.
const json fixed_time = {{"dateTime", "2024-03-05T07:08:09Z"}};

TEST(RecordMeasurements, SummaryAndFeatureRowsOfASelection) {
  // Three squares: two touching only at a corner (one feature), then two apart.
  engine::Engine engine = record_engine(
      0.5f, selection_of({{2, 2, 4, 4}, {4, 4, 6, 6}, {10, 2, 12, 4}, {2, 10, 3, 11}}));
  const json result = record(engine, fixed_time);
  EXPECT_EQ(result["source"], "selection");
  const json &rows = result["rows"];
  // One summary row, then one row for each of the three features.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["values"]["label"], "Measurement 1");
  EXPECT_EQ(rows[0]["values"]["count"], 3);
  // The summary adds up the features: 4 + 4 + 4 + 1 = 13 pixels.
  EXPECT_EQ(rows[0]["values"]["area"], 13.0);
  // Starts at 1 to pass over the summary. Row `i` holds feature `i` but has id `i + 1`, since the
  // summary took the first id.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(rows[i]["id"], i + 1);
    EXPECT_EQ(rows[i]["values"]["label"], fmt::format("Feature {}", i));
    EXPECT_EQ(rows[i]["values"]["count"], 1);
    EXPECT_EQ(rows[i]["values"]["dateTime"], "2024-03-05T07:08:09Z");
  }
  EXPECT_EQ(rows[1]["values"]["area"], 8.0) << "the corner-touching squares, topmost first";
  EXPECT_EQ(rows[2]["values"]["width"], 2.0) << "then the one on the same rows to the right";
  EXPECT_EQ(rows[3]["values"]["area"], 1.0);
  // A lone pixel's outline is four cut corners of 0.7071 each. Its circularity, 4 pi x 1 / 2.8284
  // squared, would be 1.57, so the value is capped at 1.
  EXPECT_EQ(rows[3]["values"]["perimeter"], 2.8284);
  EXPECT_EQ(rows[3]["values"]["circularity"], 1.0);
  const json &common = rows[0]["values"];
  EXPECT_EQ(common["document"], "sample.png");
  EXPECT_EQ(common["source"], "Selection");
  EXPECT_EQ(common["scale"], "1 pixels = 1.0000 pixels");
  EXPECT_EQ(common["scaleFactor"], 1.0);
  EXPECT_EQ(engine.measurement_log.rows.size(), 4u);
  EXPECT_EQ(engine::active_entry(engine)->history.undo.size(), 0u) << "no history step";
}

TEST(RecordMeasurements, ASquareAtTwoScales) {
  // The 10 by 10 square has a perimeter of 4 x 9 + 4 x 0.7071 = 38.8284 pixels. At 0.5 mm per
  // pixel, lengths halve and the area falls to a quarter, 100 to 25. Circularity is a ratio, 4 pi
  // x 100 / 38.8284 squared = 0.8335, and stays the same at both scales.
  for (const auto &[logical, area, perimeter, side] :
       {std::tuple{1.0, 100.0, 38.8284, 10.0}, std::tuple{0.5, 25.0, 19.4142, 5.0}}) {
    engine::Engine engine = record_engine(0.5f, selection_of({{5, 5, 15, 15}}));
    edit_measurement(engine, [&](doc::Measurement &m) { m.scale = {1, logical, "mm"}; });
    const json values = record(engine, fixed_time)["rows"][0]["values"];
    EXPECT_EQ(values["area"], area) << logical;
    EXPECT_EQ(values["perimeter"], perimeter) << logical;
    EXPECT_EQ(values["circularity"], 0.8335) << logical;
    EXPECT_EQ(values["width"], side) << logical;
    EXPECT_EQ(values["height"], side) << logical;
    EXPECT_EQ(values["scaleUnits"], "mm");
  }
}

TEST(RecordMeasurements, GrayValuesFollowTheDocumentDepth) {
  // 128 / 255 is exactly level 128 in 8 bits, so the four gray statistics agree and all 4 x 4 = 16
  // pixels fall into one histogram bin.
  engine::Engine grey8 = record_engine(128.0f / 255.0f, selection_of({{0, 0, 4, 4}}));
  const json v8 = record(grey8, fixed_time)["rows"][0]["values"];
  for (const char *key : {"grayMin", "grayMax", "grayMean", "grayMedian"})
    EXPECT_NEAR(v8[key].get<double>(), 128.0, 1e-3) << key;
  EXPECT_EQ(v8["histogram"][128], 16);
  EXPECT_EQ(v8["histogram"].size(), 256u);

  engine::Engine white16 =
      record_engine(1.0f, selection_of({{0, 0, 2, 2}}), color::SampleFormat::U16);
  // In a 16-bit document white is reported as 32768, not 65535.
  EXPECT_NEAR(record(white16, fixed_time)["rows"][0]["values"]["grayMax"].get<double>(), 32768.0,
              0.01);
}

TEST(RecordMeasurements, WithoutASelectionTheWholeCanvasIsOneFeature) {
  // There is no selection, ruler or count here, and the automatic choice still ends at the
  // selection source, measuring the full 32 x 24 = 768 pixels. A single feature gets no row of its
  // own beside the summary.
  engine::Engine engine = record_engine();
  const json result = record(engine, fixed_time);
  EXPECT_EQ(result["source"], "selection");
  ASSERT_EQ(result["rows"].size(), 1u);
  EXPECT_EQ(result["rows"][0]["values"]["width"], 32.0);
  EXPECT_EQ(result["rows"][0]["values"]["height"], 24.0);
  EXPECT_EQ(result["rows"][0]["values"]["area"], 768.0);
}

TEST(RecordMeasurements, AutoPrefersSelectionThenRulerThenCount) {
  engine::Engine engine = record_engine();
  edit_measurement(engine, [](doc::Measurement &m) {
    // Two groups with two points and one point; the count is taken over both, giving 3.
    m.count_groups = doc::JsonValue(
        json::array({{{"points", {{1.0, 2.0}, {3.0, 4.0}}}}, {{"points", {{5.0, 6.0}}}}}));
  });
  json result = record(engine, fixed_time);
  EXPECT_EQ(result["source"], "count");
  EXPECT_EQ(result["rows"][0]["values"]["count"], 3);
  EXPECT_EQ(result["rows"][0]["values"]["source"], "Count Tool");

  edit_measurement(engine, [](doc::Measurement &m) {
    // The count groups are still there, so this also shows that a ruler line goes before them. The
    // line is 50 pixels long, and at 2 pixels to the centimetre that is 25. Its end lies 40 pixels
    // higher, since y grows downwards, so the angle is positive: atan(40 / 30) = 53.1301 degrees.
    m.ruler = doc::JsonValue(
        json{{"start", {0.0, 0.0}}, {"end", {30.0, -40.0}}, {"protractor", nullptr}});
    m.scale = {2, 1, "cm"};
  });
  result = record(engine, fixed_time);
  EXPECT_EQ(result["source"], "ruler");
  const json &ruler = result["rows"][0]["values"];
  EXPECT_EQ(ruler["length"], 25.0);
  EXPECT_EQ(ruler["angle"], 53.1301);
  // Measurement numbers run across sources: the count row took number 1.
  EXPECT_EQ(ruler["label"], "Measurement 2");
  EXPECT_EQ(ruler["scale"], "2 pixels = 1.0000 cm");
  EXPECT_FALSE(ruler.contains("count"));
}

TEST(RecordMeasurements, RefusalsAppendNothingAndTakeNoNumber) {
  // Coverage 0.4 lies below one half, so the document has a selection but no pixel of it counts as
  // selected.
  engine::Engine engine = record_engine(0.5f, selection_of({{0, 0, 8, 8}}, 0.4f));
  // Source names are case-sensitive, and a `source` that is not a string is treated as the
  // automatic choice. That choice takes the selection because one exists, and its being empty is
  // an error rather than a reason to try another source.
  const std::pair<json, std::string> cases[] = {
      {{{"source", "Selection"}},
       "invalid parameters for `image.analysis.recordMeasurements`: unknown source `Selection` "
       "(auto|selection|ruler|count)"},
      {{{"source", "ruler"}}, "no ruler line to measure"},
      {json::object(), "the selection is empty"},
      {{{"source", 5}}, "the selection is empty"},
  };
  for (const auto &[params, message] : cases)
    EXPECT_THAT(engine::execute_and_wait(engine, kRecord, params), HasErrorText(message))
        << params.dump();
  EXPECT_TRUE(engine.measurement_log.rows.empty());
  // Counting works without any points and gives 0. Number 1 and id 1 show that the four refusals
  // used up neither.
  const json counted = record(engine, {{"source", "count"}});
  EXPECT_EQ(counted["rows"][0]["values"]["label"], "Measurement 1");
  EXPECT_EQ(counted["rows"][0]["values"]["count"], 0);
  EXPECT_EQ(counted["rows"][0]["id"], 1);

  engine::Engine none = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::execute_and_wait(none, kRecord, json::object()),
              HasErrorText("command `image.analysis.recordMeasurements` is not available right "
                           "now: no document open"));
}

TEST(RecordMeasurements, KeepsOnlyTheChosenDataPointsAndIdsRunOn) {
  engine::Engine engine = record_engine();
  ASSERT_TRUE(
      engine::execute_and_wait(engine, "image.analysis.selectDataPoints",
                               {{"count", {"count", "dateTime"}}, {"selection", json::array()}}));
  // The `dateTime` text is stored as given, without being parsed as a date. The row keeps just the
  // two keys chosen for counts.
  json counted = record(engine, {{"source", "count"}, {"dateTime", "not a date"}});
  EXPECT_EQ(counted["rows"][0]["values"], (json{{"count", 0}, {"dateTime", "not a date"}}));
  // With every selection key switched off the row has no values, but it is still appended and
  // takes id 2.
  const json empty = record(engine, fixed_time);
  EXPECT_EQ(empty["rows"][0], (json{{"id", 2}, {"values", json::object()}}));
  ASSERT_TRUE(engine::execute_and_wait(engine, "measurementLog.delete", {{"all", true}}));
  counted = record(engine, {{"source", "count"}});
  EXPECT_EQ(counted["rows"][0]["id"], 3) << "ids continue after deleted rows";
  EXPECT_EQ(counted["rows"].size(), 1u) << "only this call's rows";
}

TEST(SelectionFeatures, MediansAndPerimeters) {
  std::vector<std::uint16_t> none;
  // An empty list gives 0 instead of a division or a read past the end.
  EXPECT_EQ(engine::median_u16_fraction(none), 0.0);
  std::vector<std::uint16_t> halves = {65535, 0, 0, 65535};
  // For an even number of values the median is the mean of the middle two: 0 and 65535 give
  // 32767.5, which is 0.5 of the full range.
  EXPECT_DOUBLE_EQ(engine::median_u16_fraction(halves), 0.5);
  std::vector<std::uint16_t> odd = {3, 65535, 1};
  // Sorted, the values are 1, 3 and 65535, so the middle one is 3. The result is a fraction of
  // 65535.
  EXPECT_DOUBLE_EQ(engine::median_u16_fraction(odd), 3.0 / 65535.0);

  // The array gives each pixel the index of its feature, here 0 throughout.
  const std::int32_t one[] = {0};
  EXPECT_NEAR(engine::feature_perimeters(one, 1, 1, 1)[0], 4 * 0.7071067811865476, 1e-12);
  std::vector<std::int32_t> square(9, 0);
  // Each side of the 3 by 3 square adds 2 straight units, 8 in all, and each corner a diagonal of
  // 0.7071.
  EXPECT_NEAR(engine::feature_perimeters(square, 3, 3, 1)[0], 8 + 4 * 0.7071067811865476, 1e-12);
}

TEST(UtcTimestamp, WritesWholeSecondsInUtc) {
  EXPECT_EQ(engine::utc_timestamp_text_of(1709622489), "2024-03-05T07:08:09Z");
  // Times before 1970 are held at the epoch instead of giving an earlier date.
  EXPECT_EQ(engine::utc_timestamp_text_of(-5), "1970-01-01T00:00:00Z");
  // The current time varies, so only its length is checked: 10 characters of date, the T, 8 of
  // time and the Z.
  EXPECT_EQ(engine::utc_timestamp_text().size(), 20u);
}

} // namespace
