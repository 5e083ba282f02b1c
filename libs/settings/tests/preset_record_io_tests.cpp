// The named preset readers and writers: the written key order and number forms, a document
// without a background colour written without the key, round trips through the readers, and
// the tool preset list refusals.

#include "settings/preset_record_io.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// A default nlohmann json object keeps its members in a std::map, so the names come back in sorted
// order however they were added. The expected lists in the tests have to be sorted as well.
std::vector<std::string> member_keys(const json &object) {
  std::vector<std::string> keys;
  for (const auto &[key, value] : object.items())
    keys.push_back(key);
  return keys;
}

// A refused read is recorded as a non-fatal failure that carries the reader's text, and the caller
// goes on with a null value. The error is only touched when there is one, because error() may not
// be called on a result that holds a value.
json read_or_null(const PresetResult &read) {
  EXPECT_TRUE(read) << (read ? "" : read.error().text);
  return read ? *read : json();
}

TEST(PresetRecordIo, ExportPresetsWriteEveryKeySorted) {
  const json settings = read_or_null(deserialize_export_settings(json::parse(R"({"format": "png",
      "quality": 90, "lossless": false, "transparency": true, "scale": 150, "width": 800,
      "height": 600, "lockAspect": true, "sizing": "scale", "metadata": "none",
      "profile": "srgb", "embedProfile": true, "tgaBits": "auto"})")));
  const json preset = export_preset_to_json({{"name", "Web"}, {"settings", settings}});
  EXPECT_EQ(member_keys(preset), (std::vector<std::string>{"name", "settings"}));
  EXPECT_EQ(member_keys(preset["settings"]),
            (std::vector<std::string>{"embedProfile", "format", "height", "lockAspect", "lossless",
                                      "metadata", "profile", "quality", "scale", "sizing",
                                      "tgaBits", "transparency", "width"}));
  // The dumped text is compared because json equality treats 90 and 90.0 as the same number. The
  // scale went in as the integer 150 and has to come out as 150.0, while the quality stays an
  // integer.
  EXPECT_EQ(preset["settings"]["quality"].dump(), "90");
  EXPECT_EQ(preset["settings"]["scale"].dump(), "150.0");
  EXPECT_EQ(deserialize_export_settings(preset["settings"]), settings);

  json odd = settings;
  // NaN cannot be parsed from JSON text, so it is put into the value in code. The writer itself
  // turns it into null, which the reader then refuses: a non-finite scale does not survive a round
  // trip.
  odd["scale"] = std::numeric_limits<double>::quiet_NaN();
  const json written = export_preset_to_json({{"name", "Odd"}, {"settings", odd}});
  EXPECT_TRUE(written["settings"]["scale"].is_null());
  EXPECT_THAT(deserialize_export_settings(written["settings"]),
              HasErrorText("invalid type: null, expected f64"));
}

TEST(PresetRecordIo, DocumentSettingsLeaveOutAnAbsentColour) {
  const char *const base = R"({"width": 1920, "height": 1080, "resolution": 72.5,
      "mode": "rgb", "depth": 8, "background": "white", "unit": "px", "resolutionUnit": "in"})";
  const json plain = read_or_null(deserialize_document_settings(json::parse(base)));
  // The reader keeps an absent colour as an explicit null member. Looking up a missing key with
  // operator[] on a const json is not allowed, so this line relies on the member being there.
  EXPECT_TRUE(plain["backgroundColor"].is_null());
  EXPECT_EQ(document_settings_to_json(plain).dump(),
            R"({"background":"white","depth":8,"height":1080,"mode":"rgb","resolution":72.5,)"
            R"("resolutionUnit":"in","unit":"px","width":1920})");
  json coloured_in = json::parse(base);
  coloured_in["backgroundColor"] = json::parse("[1, 0.1, 0]");
  const json coloured = read_or_null(deserialize_document_settings(coloured_in));
  EXPECT_EQ(member_keys(document_settings_to_json(coloured)),
            (std::vector<std::string>{"background", "backgroundColor", "depth", "height", "mode",
                                      "resolution", "resolutionUnit", "unit", "width"}));
  // Each channel passes through a 32-bit float: 0.1 becomes the nearest float, which prints as
  // 0.10000000149011612 once widened to double. The integers 1 and 0 gain a decimal point.
  EXPECT_EQ(document_settings_to_json(coloured)["backgroundColor"].dump(),
            "[1.0,0.10000000149011612,0.0]");
  // Both the value with a null colour and the one with three channels must read back unchanged, so
  // leaving the key out and reading its absence as null have to stay a matching pair.
  for (const json &settings : {plain, coloured}) {
    EXPECT_EQ(deserialize_document_settings(document_settings_to_json(settings)), settings);
    const json preset = named_document_preset_to_json({{"name", "HD"}, {"settings", settings}});
    EXPECT_EQ(preset, json({{"name", "HD"}, {"settings", document_settings_to_json(settings)}}));
  }
}

TEST(PresetRecordIo, ToolPresetsAndTheirLists) {
  // In array form the elements are name, tool and options by position. Options may be left off the
  // end and then read as null.
  EXPECT_EQ(read_or_null(deserialize_tool_preset(json::parse(R"(["Big", "crop"])"))),
            json::parse(R"({"name": "Big", "tool": "crop", "options": null})"));
  // One list may mix object and array entries, since each entry is read on its own.
  const json list = read_or_null(read_tool_presets(
      json::parse(R"([{"name": "A", "tool": "brush", "options": [1]}, ["B", "crop", 5]])")));
  // This stops the test on a wrong size, because indexing a const json array past its end is
  // undefined.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["options"], 5);
  EXPECT_THAT(read_tool_presets(json::object()),
              HasErrorText("invalid type: map, expected a sequence"));
  // The first entry is complete without its options, so the refusal comes from the second one and
  // fails the whole list.
  EXPECT_THAT(read_tool_presets(json::parse(R"([["A", "brush"], {"name": "B"}])")),
              HasErrorText("missing field `tool`"));
  // The name is missing too, yet the wrong type of the tool is what gets reported: members are
  // checked as they are read, and missing ones only afterwards.
  EXPECT_THAT(deserialize_tool_preset(json::parse(R"({"tool": 3})")),
              HasErrorText("invalid type: integer `3`, expected a string"));
}

TEST(PresetRecordIo, GradientPresetsWriteNameOpacityStops) {
  // The positions are name, stops, opacity, whereas the written object has opacity ahead of stops
  // because its keys are sorted.
  const json preset = read_or_null(deserialize_gradient_preset(json::parse(
      R"(["Black, White", [[0, "foreground"], [1, {"rgb": [0, 0, 0]}]], [[0.5, 0.1]]])")));
  const json written = gradient_preset_to_json(preset);
  EXPECT_EQ(written.dump(), R"({"name":"Black, White","opacity":[[0.5,0.10000000149011612]],)"
                            R"("stops":[[0.0,"foreground"],[1.0,{"rgb":[0.0,0.0,0.0]}]]})");
  EXPECT_EQ(deserialize_gradient_preset(written), preset);
  EXPECT_EQ(deserialize_preset_stops(written["stops"]), preset["stops"]);
  // A variant that carries a value cannot be given as a bare string. "foreground" carries none and
  // is accepted that way above.
  EXPECT_THAT(deserialize_preset_stops(json::parse(R"([[0, "rgb"]])")),
              HasErrorText("invalid type: unit variant, expected newtype variant"));
}

TEST(PresetRecordIo, MeasurementRowsKeepTheirValuesSorted) {
  EXPECT_EQ(measurement_to_json(json{{"id", 7}, {"values", json::object()}}).dump(),
            R"({"id":7,"values":{}})");
  // The id is above 4294967295, the largest 32-bit unsigned value, so narrowing it would change
  // the output. The values keep their own forms: 3 stays an integer, 1.5 a fraction, and null is
  // written instead of being dropped.
  const json row = {{"id", 5000000000ull},
                    {"values", {{"width", 3}, {"area", 1.5}, {"count", nullptr}}}};
  EXPECT_EQ(measurement_to_json(row).dump(),
            R"({"id":5000000000,"values":{"area":1.5,"count":null,"width":3}})");
}

} // namespace
