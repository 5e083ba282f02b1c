// The engine's Measurement Log through the catalogue: choosing data points, listing, deleting
// and exporting rows as CSV, with the exact error texts and the log left alone on failure.

#include "engine_fixture.hpp"
#include "scratch_folder.hpp"

#include "engine/catalogue.hpp"
#include "engine/measurement_log.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// No document is opened, because the log belongs to the engine and the commands in these tests
// work without one. Each engine starts with an empty log, so the first row gets id 1.
engine::Engine log_engine() { return engine::engine_new(engine::command_catalogue()); }

// Runs a command that is expected to succeed. On failure it records the id, parameters and error
// text, then returns null JSON, so the caller goes on and its own checks fail too.
json run_ok(engine::Engine &engine, const char *id, const json &params) {
  auto result = engine::execute_and_wait(engine, id, params);
  EXPECT_TRUE(result) << id << " " << params.dump() << ": "
                      << (result ? "" : result.error().display());
  return result ? *result : json();
}

// Puts a row in the log without recording a measurement, so a test can choose its values freely.
// `last_id` is raised first and then used, which keeps it equal to the newest id, as the delete
// test expects.
void append_row(engine::Engine &engine, json values) {
  engine::MeasurementLog &log = engine.measurement_log;
  log.rows.push_back({++log.last_id, doc::JsonValue(std::move(values))});
}

// Ids in log order, so a comparison also catches rows that changed places.
std::vector<std::uint64_t> log_ids(const engine::Engine &engine) {
  std::vector<std::uint64_t> ids;
  for (const engine::MeasurementRow &row : engine.measurement_log.rows)
    ids.push_back(row.id);
  return ids;
}

// Builds the lists from the engine's own state in the shape of the command's `dataPoints` answer,
// so the two can be compared directly.
json selection_lists(const engine::Engine &engine) {
  const engine::DataPointSelection &points = engine.measurement_log.data_points;
  return {{"selection", points.selection}, {"ruler", points.ruler}, {"count", points.count}};
}

// JSON arrays compare in order, so these lists fix the canonical order of the keys as well as
// their presence. The ruler and count lists share their first seven keys.
const json ruler_keys = {"label",      "dateTime",    "document", "source", "scale",
                         "scaleUnits", "scaleFactor", "length",   "angle"};
const json count_keys = {"label", "dateTime",   "document",    "source",
                         "scale", "scaleUnits", "scaleFactor", "count"};

TEST(MeasurementLog, ANewEngineHasAnEmptyLogAndEveryDataPoint) {
  engine::Engine engine = log_engine();
  EXPECT_EQ(run_ok(engine, "measurementLog.list", json::object()),
            (json{{"rows", json::array()}, {"columns", json::array()}}));
  // With no rows there are no columns, and the CSV is just an empty header line with its line
  // break.
  EXPECT_EQ(run_ok(engine, "measurementLog.export", json::object()),
            (json{{"csv", "\n"}, {"rows", 0}}));
  EXPECT_THAT(engine::execute_and_wait(engine, "measurementLog.delete", json{{"all", true}}),
              HasErrorText("command `measurementLog.delete` is not available right now: the "
                           "Measurement Log is empty"));

  // Called without parameters, the command changes nothing and reports the current choice beside
  // what is available.
  const json report = run_ok(engine, "image.analysis.selectDataPoints", json::object());
  EXPECT_EQ(report["dataPoints"], report["available"]);
  EXPECT_EQ(report["available"]["selection"].size(), 19u);
  EXPECT_EQ(report["available"]["ruler"], ruler_keys);
  EXPECT_EQ(report["available"]["count"], count_keys);
  // The columns are the union of the three lists: the 19 selection keys, which already include
  // `count`, plus `length` and `angle` from the ruler. `grayMin` follows 13 other keys, hence
  // index 13.
  ASSERT_EQ(report["columns"].size(), 21u);
  EXPECT_EQ(report["columns"][13], (json{{"key", "grayMin"}, {"name", "Gray Value (Minimum)"}}));
}

struct DataPointCase {
  const char *name;
  json params;
  json ruler; // the ruler list afterwards
};

TEST(MeasurementLog, DataPointListsFollowArraysAndSwitches) {
  // Each case starts from the ruler list `scale`. An array replaces the list and is put in
  // canonical order, with repeats kept. An object switches single keys: angle on and scale off
  // leaves only `angle`, and switching off `length`, which was not there, does no harm. A reset is
  // applied before a list given in the same call, and any `reset` other than true is ignored, so
  // `scale` stays.
  const DataPointCase cases[] = {
      {"canonical order", {{"ruler", {"angle", "label"}}}, {"label", "angle"}},
      {"emptied", {{"ruler", json::array()}}, json::array()},
      {"repeats kept", {{"ruler", {"length", "length"}}}, {"length", "length"}},
      {"switched", {{"ruler", {{"angle", true}, {"scale", false}, {"length", false}}}}, {"angle"}},
      {"switched on twice", {{"ruler", {{"scale", true}}}}, {"scale"}},
      {"reset", {{"reset", true}}, ruler_keys},
      {"reset with a list", {{"reset", true}, {"ruler", {"length"}}}, {"length"}},
      {"reset must be true", {{"reset", "yes"}}, {"scale"}},
  };
  for (const DataPointCase &c : cases) {
    engine::Engine engine = log_engine();
    run_ok(engine, "image.analysis.selectDataPoints", {{"ruler", {"scale"}}});
    const json result = run_ok(engine, "image.analysis.selectDataPoints", c.params);
    EXPECT_EQ(result["dataPoints"]["ruler"], c.ruler) << c.name;
    // The answer must match what the engine stored, not just what was asked for.
    EXPECT_EQ(result["dataPoints"], selection_lists(engine)) << c.name;
  }
}

TEST(MeasurementLog, SwitchingASelectionKeyKeepsTheOthers) {
  engine::Engine engine = log_engine();
  run_ok(engine, "image.analysis.selectDataPoints",
         {{"selection", {{"histogram", false}, {"area", true}}}});
  const auto &selection = engine.measurement_log.data_points.selection;
  // Of the 19 default keys only `histogram` goes. `area` was already on, so switching it on must
  // not add it a second time.
  EXPECT_EQ(selection.size(), 18u);
  EXPECT_EQ(std::count(selection.begin(), selection.end(), "area"), 1);
  EXPECT_EQ(std::count(selection.begin(), selection.end(), "histogram"), 0);
  // `histogram` stood last, so its removal leaves `integratedDensity` at the end and the others in
  // their order.
  EXPECT_EQ(selection.back(), "integratedDensity");
}

TEST(MeasurementLog, ABadSourceChangesNoList) {
  const std::string prefix = "invalid parameters for `image.analysis.selectDataPoints`: ";
  // Unknown keys, a wrong container, wrong entry types and a switch that is not a bool each have
  // their own text. In the last case both lists are bad and the one for `selection` is reported.
  // Keys are case-sensitive, so `Label` is refused.
  const std::pair<json, std::string> cases[] = {
      {{{"count", {{"area", true}}}},
       "`area` is not a count data point "
       "(label|dateTime|document|source|scale|scaleUnits|scaleFactor|count)"},
      {{{"ruler", {"area"}}},
       "`area` is not a ruler data point "
       "(label|dateTime|document|source|scale|scaleUnits|scaleFactor|length|angle)"},
      {{{"count", "label"}}, "`count` must be a list of keys or an object of bools"},
      {{{"selection", nullptr}}, "`selection` must be a list of keys or an object of bools"},
      {{{"selection", {"label", 3}}}, "`selection` entries must be strings"},
      {{{"ruler", {{"angle", 1}}}}, "`ruler.angle` must be a bool"},
      {{{"selection", {"Label"}}, {"count", 5}},
       "`Label` is not a selection data point "
       "(label|dateTime|document|source|scale|scaleUnits|scaleFactor|count|area|perimeter|"
       "circularity|height|width|grayMin|grayMax|grayMean|grayMedian|integratedDensity|"
       "histogram)"},
  };
  for (const auto &[params, message] : cases) {
    engine::Engine engine = log_engine();
    // Adds a valid `selection` change to the cases that lack one. If the command stored each list
    // as soon as it was checked, that change would survive the error and the comparison with the
    // defaults would fail.
    json with_valid = params;
    if (!with_valid.contains("selection"))
      with_valid["selection"] = {"label"}; // valid, and dropped with the rest
    EXPECT_THAT(engine::execute_and_wait(engine, "image.analysis.selectDataPoints", with_valid),
                HasErrorText(prefix + message))
        << params.dump();
    EXPECT_EQ(engine.measurement_log.data_points, engine::default_data_points()) << params.dump();
  }
}

TEST(MeasurementLog, ListsRowsWithTheColumnsTheyCarry) {
  engine::Engine engine = log_engine();
  // `area` is null but present, so it still gets a column. `extra` is not a known data point: it
  // stays in the row's values but gets no column.
  append_row(engine, {{"width", 3.5}, {"count", 2}, {"area", nullptr}, {"extra", 1}});
  append_row(engine, {{"label", "Measurement 2"}, {"angle", 45.0}});
  const json list = run_ok(engine, "measurementLog.list", json::object());
  // The columns are the keys carried by at least one row, in canonical order and not in the order
  // of the rows or their values.
  EXPECT_EQ(list["columns"], (json{"label", "count", "area", "width", "angle"}));
  ASSERT_EQ(list["rows"].size(), 2u);
  // Compared as text, to pin the exact form. The keys come out alphabetically because the JSON
  // library sorts object keys by default.
  EXPECT_EQ(list["rows"][0].dump(),
            R"({"id":1,"values":{"area":null,"count":2,"extra":1,"width":3.5}})");
  EXPECT_EQ(list["rows"][1]["id"], 2);
}

TEST(MeasurementLog, DeletesRowsByIdOrAll) {
  struct DeleteCase {
    json params;
    std::vector<std::uint64_t> remaining;
    json result;
  };
  // Only whole non-negative numbers count as ids, so of 2, "3", 4.0 and -5 just row 2 goes.
  // Unknown ids are skipped and a repeated id deletes once. A list in `rows` wins over `all`, even
  // an empty one, which deletes nothing; a `rows` that is no list is passed over, and `all` then
  // clears the log.
  const DeleteCase cases[] = {
      {{{"rows", {2, "3", 4.0, -5}}}, {1, 3, 4}, {{"deleted", 1}, {"remaining", 3}}},
      {{{"rows", {9, 1, 1}}}, {2, 3, 4}, {{"deleted", 1}, {"remaining", 3}}},
      {{{"rows", 7}, {"all", true}}, {}, {{"deleted", 4}, {"remaining", 0}}},
      {{{"rows", json::array()}, {"all", true}}, {1, 2, 3, 4}, {{"deleted", 0}, {"remaining", 4}}},
  };
  for (const DeleteCase &c : cases) {
    engine::Engine engine = log_engine();
    for (int i = 0; i < 4; ++i)
      append_row(engine, json::object());
    EXPECT_EQ(run_ok(engine, "measurementLog.delete", c.params), c.result) << c.params.dump();
    EXPECT_EQ(log_ids(engine), c.remaining) << c.params.dump();
    // `last_id` stays at 4 even when the newest rows are gone, so a later row cannot take the id
    // of a deleted one.
    EXPECT_EQ(engine.measurement_log.last_id, 4u) << "ids are never reused";
  }
  engine::Engine engine = log_engine();
  append_row(engine, json::object());
  // None of these has a list in `rows` or `all` set to true, so the command refuses them and the
  // row stays.
  for (const json &params : {json::object(), json{{"all", false}}, json{{"rows", "1"}}})
    EXPECT_THAT(engine::execute_and_wait(engine, "measurementLog.delete", params),
                HasErrorText("invalid parameters for `measurementLog.delete`: pass `rows`: "
                             "[ids] or `all`: true"))
        << params.dump();
  EXPECT_EQ(log_ids(engine), std::vector<std::uint64_t>{1});
}

TEST(MeasurementLog, CsvCellsQuoteOnlyWhatNeedsIt) {
  // A comma, a quote, a line feed or a carriage return makes a cell quoted, and quotes inside it
  // are doubled. Spaces alone do not. Null gives an empty cell, an array is joined with spaces,
  // and an object is written as JSON text and then quoted like other text. 12.0 keeps its decimal,
  // which tells it from an integer.
  const std::pair<json, std::string> cells[] = {
      {"plain text, spaced", "\"plain text, spaced\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"bare words", "bare words"},
      {12.0, "12.0"},
      {7, "7"},
      {true, "true"},
      {nullptr, ""},
      {json::array({1, 2, 3}), "1 2 3"},
      {json{{"b", 1}, {"a", "x,y"}}, "\"{\"\"a\"\":\"\"x,y\"\",\"\"b\"\":1}\""},
  };
  for (const auto &[value, cell] : cells) {
    // A single row with a single value, so the CSV is the header `Label` and the cell under test.
    const engine::MeasurementRow row{1, doc::JsonValue(json{{"label", value}})};
    EXPECT_EQ(engine::measurement_log_csv(std::span(&row, 1)), "Label\n" + cell + "\n")
        << value.dump();
  }
}

TEST(MeasurementLog, ExportsTheUnionOfColumnsInLogOrder) {
  engine::Engine engine = log_engine();
  append_row(engine, {{"source", "Ruler Tool"}, {"length", 10.5}, {"angle", -30.0}});
  append_row(engine, {{"source", "Count Tool"}, {"count", 3}});
  append_row(engine, {{"source", "Selection"}, {"histogram", {0, 4, 2}}, {"area", 6.0}});
  // Each row leaves an empty cell for a column it lacks. The ruler row has no count, area or
  // histogram, hence the four commas before 10.5.
  const json all = run_ok(engine, "measurementLog.export", json::object());
  EXPECT_EQ(all["rows"], 3);
  EXPECT_EQ(all["csv"], "Source,Count,Area,Histogram,Length,Angle\n"
                        "Ruler Tool,,,,10.5,-30.0\n"
                        "Count Tool,3,,,,\n"
                        "Selection,,6.0,0 4 2,,\n");
  // The chosen rows come out in log order, whatever the order of the ids: 3, 1, 3 gives row 1 and
  // then row 3, once each. The string "2" is ignored, and with row 2 left out the Count column
  // disappears.
  const json chosen = run_ok(engine, "measurementLog.export", {{"rows", {3, 1, 3, "2"}}});
  EXPECT_EQ(chosen["rows"], 2);
  EXPECT_EQ(chosen["csv"], "Source,Area,Histogram,Length,Angle\n"
                           "Ruler Tool,,,10.5,-30.0\n"
                           "Selection,6.0,0 4 2,,\n");
  // An id that matches nothing selects no rows rather than all of them. A `path` that is not a
  // string is ignored, so the CSV comes back in the answer.
  EXPECT_EQ(run_ok(engine, "measurementLog.export", {{"rows", {99}}, {"path", 5}}),
            (json{{"csv", "\n"}, {"rows", 0}}));
  EXPECT_EQ(log_ids(engine), (std::vector<std::uint64_t>{1, 2, 3}));
}

class MeasurementExportFiles : public engine_test::ScratchFolder {};

// Binary mode keeps line endings as they are on disk, so the CSV is compared byte for byte. A file
// that cannot be opened reads as empty text, which differs from the single line break of an empty
// export.
std::string file_text(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(MeasurementExportFiles, WritesTheCsvToThePathOrReportsWhyNot) {
  engine::Engine engine = log_engine();
  append_row(engine, {{"label", "Measurement 1"}, {"count", 0}});
  const std::string path = (folder_ / "log.csv").string();
  // With a path, the answer carries the path in place of the CSV text.
  EXPECT_EQ(run_ok(engine, "measurementLog.export", {{"path", path}}),
            (json{{"path", path}, {"rows", 1}}));
  // A count of 0 is written as 0; only a missing or null value leaves the cell blank.
  EXPECT_EQ(file_text(path), "Label,Count\nMeasurement 1,0\n");

  const std::string empty = (folder_ / "none.csv").string();
  // A file is written even when no row matches, and it holds just the empty header line.
  EXPECT_EQ(run_ok(engine, "measurementLog.export", {{"path", empty}, {"rows", {42}}}),
            (json{{"path", empty}, {"rows", 0}}));
  EXPECT_EQ(file_text(empty), "\n");

  // A folder of that name stands where the file would go.
  const std::string unwritable = (folder_ / "taken").string();
  // The inner folder keeps `taken` from being empty, so it cannot be removed as an empty folder to
  // make room for the file.
  std::filesystem::create_directories(folder_ / "taken" / "inside");
  auto failed = engine::execute_and_wait(engine, "measurementLog.export", {{"path", unwritable}});
  ASSERT_FALSE(failed);
  // Only the start of the message is compared, which leaves the wording of the cause open.
  EXPECT_TRUE(failed.error().display().starts_with("cannot save " + unwritable))
      << failed.error().display();
  EXPECT_EQ(log_ids(engine), std::vector<std::uint64_t>{1});
}

} // namespace
