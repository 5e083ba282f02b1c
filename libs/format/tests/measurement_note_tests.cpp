// The measurement entry and the notes: defaults for what a manifest leaves out, the writer's
// keys, the reader's errors and the paths of the number check.

#include "codec/json_text.hpp"
#include "records/measurement_specs.hpp"
#include "records/note_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// `json::parse` throws on malformed text, so the tables below must hold valid JSON. What comes
// back as an error is the record reader's complaint alone, without the "manifest JSON:" prefix.
template <class T> std::expected<T, format::ReadError> read_annotation(const char *text) {
  return format::codec::read_value<T>(json::parse(text));
}

// Encodes and prints one value by itself, so the expected texts start at column 0 rather than at
// the value's depth in a manifest.
template <class T> std::string annotation_text(const T &value) {
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(value));
  return text;
}

// Runs the number check and returns the failing path, or an empty string when all is finite.
// `start` begins with a dot, which the reported path drops: ".document.notes" gives
// "document.notes[2]...".
template <class T> std::string annotation_failure(const T &value, const char *start) {
  format::CheckPath path(start);
  auto checked = format::codec::check(value, path);
  return checked ? std::string() : checked.error().path;
}

// Defaults apply to each field separately, at every level, and to the list form as well as the
// object form.
TEST(FormatMeasurement, MissingPartsTakeTheirDefaults) {
  auto empty = read_annotation<doc::Measurement>("{}");
  ASSERT_THAT(empty, HasValue());
  EXPECT_EQ(*empty, doc::Measurement{});
  // Even an all-default measurement is written in full, with its empty list and its null ruler.
  EXPECT_EQ(annotation_text(*empty), "{\n  \"scale\": {\n    \"pixel_length\": 1.0,\n    "
                                     "\"logical_length\": 1.0,\n    \"units\": \"pixels\"\n  },\n  "
                                     "\"count_groups\": [],\n  \"active_count_group\": 0,\n  "
                                     "\"ruler\": null\n}");
  // Giving only the units leaves both lengths at 1.
  auto mm = read_annotation<doc::Measurement>(R"({"scale": {"units": "mm"}})");
  ASSERT_THAT(mm, HasValue());
  EXPECT_EQ(mm->scale, (doc::MeasurementScale{1, 1, "mm"}));
  // A record can also be a list, with values taken in field order: scale, count groups, active
  // group. The list ends before the ruler, which takes its default.
  auto hundred = read_annotation<doc::Measurement>(R"([{"pixel_length": 100}, [], 5])");
  ASSERT_THAT(hundred, HasValue());
  EXPECT_EQ(hundred->scale, (doc::MeasurementScale{100, 1, "pixels"}));
  EXPECT_EQ(hundred->active_count_group, 5u);
}

// One group is an empty object and the other a full list: name, colour, marker size, label size,
// visible, points. Both are turned into objects with every key, so the checks below can read them
// by name.
TEST(FormatMeasurement, CountGroupsAndRulerRoundTripInKeyOrder) {
  auto read = read_annotation<doc::Measurement>(
      R"({"count_groups": [{}, ["A", {"mode": "Rgb", "c": [0, 1, 0, 0], "alpha": 1}, 2, 9,
          false, [[1.5, 2]]]], "ruler": {"start": [0, 0], "end": [3, 4]}})");
  ASSERT_THAT(read, HasValue());
  const json &groups = read->count_groups.json();
  ASSERT_EQ(groups.size(), 2u);
  // This and the checks down to `visible` fix the defaults of a group given as `{}`.
  EXPECT_EQ(groups[0]["name"], "Count Group 1");
  EXPECT_EQ(groups[0]["color"]["c"], json::parse("[1.0, 0.0, 0.0, 0.0]"));
  EXPECT_EQ(groups[0]["marker_size"], 1);
  EXPECT_EQ(groups[0]["label_size"], 8);
  EXPECT_EQ(groups[0]["visible"], true);
  // The integer 2 came in and counts as 2.0 here, since nlohmann compares numbers by value.
  EXPECT_EQ(groups[1]["points"], json::parse("[[1.5, 2.0]]"));
  EXPECT_TRUE(read->ruler.json()["protractor"].is_null());
  const std::string text = annotation_text(*read);
  // "A" and marker size 2 occur only in the second group, so both positions belong to the same
  // object. Sorted keys would put `marker_size` before `name`; the writer must keep field order.
  EXPECT_LT(text.find("\"name\": \"A\""), text.find("\"marker_size\": 2"));
  EXPECT_NE(text.find("\"protractor\": null"), std::string::npos);
  auto again = read_annotation<doc::Measurement>(text.c_str());
  ASSERT_THAT(again, HasValue());
  EXPECT_EQ(*again, *read);
  // Writing again gives the same text, so a file does not change by being opened and saved.
  EXPECT_EQ(annotation_text(*again), text);
}

TEST(FormatMeasurement, ReaderErrors) {
  // Elements are read before the length is judged: a seven-element group fails on its first
  // element if that has the wrong type, and on its length only if the first six are good. A list
  // may be short where the remaining fields have defaults, but a ruler needs both `start` and
  // `end`, so a list of one element is refused.
  const std::pair<const char *, const char *> cases[] = {
      {"null", "invalid type: null, expected struct Measurement"},
      {"[{}, [], 0, null, 1]", "invalid length 5, expected fewer elements in array"},
      {R"({"active_count_group": -1})", "invalid value: integer `-1`, expected usize"},
      {R"({"active_count_group": 1.0})", "invalid type: floating point `1.0`, expected usize"},
      {R"({"scale": [1, 2, "u", 4]})", "invalid length 4, expected fewer elements in array"},
      {R"({"scale": {"pixel_length": "1"}})", "invalid type: string \"1\", expected f64"},
      {R"({"scale": {"units": 1}})", "invalid type: integer `1`, expected a string"},
      {R"({"scale": 3})", "invalid type: integer `3`, expected struct MeasurementScale"},
      {R"({"count_groups": {}})", "invalid type: map, expected a sequence"},
      {R"({"count_groups": [3]})", "invalid type: integer `3`, expected struct CountGroup"},
      {R"({"count_groups": [["a", null]]})", "invalid type: null, expected struct Color"},
      {R"({"count_groups": [[1, 2, 3, 4, 5, [], 7]]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"count_groups": [["a", {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, 1, 1, true,
          [], 7]]})",
       "invalid length 7, expected fewer elements in array"},
      {R"({"count_groups": [{"marker_size": -2}]})", "invalid value: integer `-2`, expected u32"},
      {R"({"count_groups": [{"points": [[1]]}]})",
       "invalid length 1, expected an array of length 2"},
      {R"({"ruler": {"start": [0, 0]}})", "missing field `end`"},
      {R"({"ruler": {"end": [0, 0]}})", "missing field `start`"},
      {R"({"ruler": {"start": [1, 2, 3], "end": [0, 0]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"ruler": [[0, 0]]})", "invalid length 1, expected struct Ruler with 3 elements"},
      {R"({"ruler": [[0, 0], [1, 1], null, 4]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"ruler": "x"})", "invalid type: string \"x\", expected struct Ruler"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_annotation<doc::Measurement>(text), HasErrorText(error)) << text;
}

TEST(FormatMeasurement, CheckNamesScaleMarksAndRulerInOrder) {
  // Infinity and NaN cannot be parsed, so the test puts them into the values afterwards.
  constexpr double inf = std::numeric_limits<double>::infinity();
  doc::Measurement m;
  m.scale.logical_length = inf;
  EXPECT_EQ(annotation_failure(m, ".document.measurement"),
            "document.measurement.scale.logical_length");
  // Each step makes the last bad value finite again before spoiling the next, so the path can
  // point only to the new one.
  m.scale.logical_length = 1;
  // The groups are held as JSON, and the check accepts objects without their other keys: here only
  // `points` is present.
  m.count_groups.json() = json::parse(R"([{"points": [[1, 2]]}, {"points": [[0, 0], [0, 0]]}])");
  // Group 1, point 1, second coordinate: three different places to get an index wrong, and each
  // appears in the expected path.
  m.count_groups.json()[1]["points"][1][1] = std::numeric_limits<double>::quiet_NaN();
  m.ruler.json() = json::parse(R"({"start": [0, 0], "end": [1, 1], "protractor": [2, 2]})");
  EXPECT_EQ(annotation_failure(m, ".document.measurement"),
            "document.measurement.count_groups[1].points[1][1]");
  m.count_groups.json()[1]["points"][1][1] = 0;
  m.ruler.json()["protractor"][1] = -inf;
  EXPECT_EQ(annotation_failure(m, ".document.measurement"),
            "document.measurement.ruler.protractor[1]");
  m.ruler.json()["protractor"][1] = 0;
  // The groups parsed above have no colour, so a valid one is added before its alpha is spoiled.
  // Group 0 is used here, after group 1 for the points.
  m.count_groups.json()[0]["color"] =
      json::parse(R"({"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1})");
  m.count_groups.json()[0]["color"]["alpha"] = inf;
  EXPECT_EQ(annotation_failure(m, ".document.measurement"),
            "document.measurement.count_groups[0].color.alpha");
}

// The second note is a list with only its first element, the author, so its six other fields must
// equal those of the blank note.
TEST(FormatNotes, EmptyNoteReadsEveryDefaultAndWritesAllSevenKeys) {
  auto notes = read_annotation<std::vector<doc::Note>>("[{}, [\"Ann\"]]");
  ASSERT_THAT(notes, HasValue());
  ASSERT_EQ(notes->size(), 2u);
  const doc::Note &blank = notes->at(0);
  // The default colour is a light yellow, not the black of a zeroed colour.
  EXPECT_EQ(blank.color, (color::Color{color::ColorMode::Rgb, {1, 1, 0.51f, 0}, 1}));
  EXPECT_EQ(blank.position, geom::Point{});
  EXPECT_EQ(blank.popup, geom::Rect{});
  EXPECT_FALSE(blank.open);
  EXPECT_EQ(notes->at(1).author, "Ann");
  EXPECT_EQ(notes->at(1).color, blank.color);
  const std::string text = annotation_text(blank);
  for (const char *key : {"author", "color", "text", "position", "popup", "open", "modified"})
    EXPECT_NE(text.find(fmt::format("\"{}\": ", key)), std::string::npos) << key;
  // With no elements the brackets stay together on one line.
  EXPECT_EQ(annotation_text(std::vector<doc::Note>{}), "[]");
  // Changes six of the seven fields from their defaults. The text holds a line break, which must
  // be escaped in the JSON and come back unchanged.
  doc::Note full = blank;
  full.author = "B";
  full.text = "line\nbreak";
  full.position = {3.5, -1};
  full.popup = {1, 2, 30, 40};
  full.open = true;
  full.modified = "2026-12-19";
  EXPECT_THAT(read_annotation<doc::Note>(annotation_text(full).c_str()), HasValue(full));
}

TEST(FormatNotes, ReaderErrorsAndChecks) {
  // A null is not the same as a missing key: a missing author takes its default, a null one is an
  // error. Points and rectangles need their exact length, and too many elements give a different
  // message from too few.
  const std::pair<const char *, const char *> cases[] = {
      {"{}", "invalid type: map, expected a sequence"},
      {"[3]", "invalid type: integer `3`, expected struct Note"},
      {R"([{"position": [1, 2, 3]}])", "invalid length 3, expected fewer elements in array"},
      {R"([{"popup": [1, 2, 3]}])", "invalid length 3, expected an array of length 4"},
      {R"([{"open": 1}])", "invalid type: integer `1`, expected a boolean"},
      {R"([{"author": null}])", "invalid type: null, expected a string"},
      {R"([["a", null]])", "invalid type: null, expected struct Color"},
      {R"([["", {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, "", [0, 0], [0, 0, 0, 0],
          false, "", 8]])",
       "invalid length 8, expected fewer elements in array"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_annotation<std::vector<doc::Note>>(text), HasErrorText(error)) << text;
  // The bad values are added from back to front and none is cleared, so each new one has to win
  // over those already there.
  std::vector<doc::Note> notes(3);
  notes[2].popup.y1 = std::numeric_limits<double>::infinity();
  // A rectangle is written as four numbers, and `y1` is the last, hence index 3.
  EXPECT_EQ(annotation_failure(notes, ".document.notes"), "document.notes[2].popup[3]");
  // Note 2 is still bad, but note 0 is checked first.
  notes[0].position.y = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(annotation_failure(notes, ".document.notes"), "document.notes[0].position[1]");
  // Inside one note the colour comes before the position, so it is now reported instead of the
  // NaN.
  notes[0].color.c[3] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(annotation_failure(notes, ".document.notes"), "document.notes[0].color.c[3]");
}

} // namespace
