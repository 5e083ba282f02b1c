/*
 * Checks record specifications from two sides: the JSON Schema generated from them, and the
 * reading of arguments against them. Both sides look a specification up by name, so one record,
 * such as `DocIndex`, can be followed from its published schema to the values it accepts. Reading
 * yields either cleaned-up JSON or a message, and a helper folds the two into one string for the
 * table at the end. Messages are compared word for word, so a change of wording breaks these
 * tests.
 */
#include "automation/mcp_records.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// The name has to be a registered one, because the result is a reference and cannot express "not
// found". A failure names the record it was looking for.
const automation::RecordSpec &named_record(std::string_view name) {
  const auto *record = automation::find_record(name);
  EXPECT_NE(record, nullptr) << name;
  return *record;
}

// The "read: " prefix keeps a successful read from being mistaken for a message. `dump` writes
// object keys in sorted order, so expected texts list them alphabetically and not in the order of
// the input.
std::string read_error(std::string_view record, const Json &arguments) {
  auto read = automation::read_record(named_record(record), arguments);
  return read ? "read: " + read->dump() : read.error();
}

TEST(McpRecordSchema, DocIndexIsTheWorkedExample) {
  // Parsed and compared as values, so the spacing and the member order in this text do not matter.
  const Json expected = Json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "additionalProperties": false,
    "properties": {"index": {"default": null,
      "description": "Document index from `session_list` (default: the active document).",
      "format": "uint", "minimum": 0, "type": ["integer", "null"]}},
    "title": "DocIndex", "type": "object"})");
  EXPECT_EQ(automation::record_schema(named_record("DocIndex")), expected);
}

// Shows how optionality appears in a schema. A member with neither default nor null is listed in
// `required`; one with a plain default keeps a single type; one that may be absent also allows
// "null". When nothing is required, the `required` key is left out instead of being an empty
// array.
TEST(McpRecordSchema, RequiredDefaultedAndBoundedMembers) {
  const Json select = automation::record_schema(named_record("SelectParams"));
  EXPECT_EQ(select["properties"]["index"],
            Json::parse(R"({"format": "uint", "minimum": 0, "type": "integer"})"));
  EXPECT_EQ(select["required"], Json::array({"index"}));

  const Json save = automation::record_schema(named_record("SaveParams"));
  EXPECT_FALSE(save.contains("required"));
  EXPECT_EQ(save["properties"]["tiffLayers"]["default"], false);
  EXPECT_EQ(save["properties"]["tiffLayers"]["type"], "boolean");
  // 255 is the top of an unsigned byte; the reading table below refuses 256 for the same member.
  EXPECT_EQ(save["properties"]["quality"]["maximum"], 255);
  EXPECT_EQ(save["properties"]["quality"]["type"], Json::array({"integer", "null"}));

  const Json place = automation::record_schema(named_record("PlaceParams"));
  // Equal lower and upper bounds express a pair of fixed length.
  EXPECT_EQ(place["properties"]["center"]["minItems"], 2);
  EXPECT_EQ(place["properties"]["center"]["maxItems"], 2);
  EXPECT_EQ(place["required"], Json::array({"path"}));
}

// Nested named types are moved into `$defs` and referred to by `$ref`, also at second level:
// `PointerEvent` refers on to `PointerKind`, and both sit side by side in the outer schema.
TEST(McpRecordSchema, NamedSubRecordsAreDefinitions) {
  const Json pointer = automation::record_schema(named_record("PointerParams"));
  EXPECT_EQ(pointer["properties"]["events"]["items"], (Json{{"$ref", "#/$defs/PointerEvent"}}));
  const Json &event = pointer["$defs"]["PointerEvent"];
  EXPECT_FALSE(event.contains("additionalProperties")); // an open record
  EXPECT_EQ(event["required"], Json::array({"x", "y"}));
  // An optional reference cannot simply add "null" to a `type` list, so the alternatives go into
  // `anyOf` with the reference first.
  EXPECT_EQ(event["properties"]["kind"]["anyOf"][0], (Json{{"$ref", "#/$defs/PointerKind"}}));
  EXPECT_EQ(pointer["$defs"]["PointerKind"]["enum"], Json::array({"down", "move", "up"}));
  // An optional any-value member is {"default": null} plus its description.
  EXPECT_EQ(pointer["properties"]["modifiers"]["default"], nullptr);
  EXPECT_FALSE(pointer["properties"]["modifiers"].contains("type"));

  const Json batch = automation::record_schema(named_record("BatchParams"));
  EXPECT_EQ(batch["$defs"]["RunParams"]["required"], Json::array({"id"}));
}

struct ReadCase {
  const char *record;
  const char *arguments;
  const char *outcome; // the read JSON after "read: ", or the message
};

TEST(McpRecordReading, ValuesAndMessages) {
  // Null has several outcomes: for an optional member it counts as absent and is dropped, for a
  // required or defaulted one it is refused as a "unit value", and the any-value member `fields`
  // keeps it. Numbers convert one way: 10 is read as 10.0 where a float is wanted, but 2.0 is
  // refused for an integer. A record may also come as an array in member order, so ["a", {"x": 1},
  // false] fills `id`, `params` and `wait`.
  const ReadCase cases[] = {
      {"DocIndex", "{}", "read: {}"},
      {"DocIndex", R"({"index": null})", "read: {}"},
      {"DocIndex", R"({"index": 2})", R"(read: {"index":2})"},
      {"DocIndex", R"({"index": -1})", "invalid value: integer `-1`, expected usize"},
      {"DocIndex", R"({"index": "2"})", R"(invalid type: string "2", expected usize)"},
      {"DocIndex", R"({"index": 1.5})", "invalid type: floating point `1.5`, expected usize"},
      {"DocIndex", R"({"index": 2.0})", "invalid type: floating point `2.0`, expected usize"},
      {"DocIndex", R"({"x": 1})", "unknown field `x`, expected `index`"},
      {"SelectParams", "{}", "missing field `index`"},
      {"SelectParams", R"({"index": null})", "invalid type: unit value, expected usize"},
      {"SaveParams", "{}", R"(read: {"tiffLayers":false})"},
      {"SaveParams", R"({"tiffLayers": null})", "invalid type: unit value, expected a boolean"},
      {"SaveParams", R"({"quality": 256})", "invalid value: integer `256`, expected u8"},
      {"ListParams", R"({"zz": 1})", "unknown field `zz`, expected `filter` or `enabled_only`"},
      {"OpenParams", "{}", "missing field `path`"},
      {"OpenParams", R"({"path": true})", "invalid type: boolean `true`, expected a string"},
      {"PlaceParams", R"({"path": "a", "center": [1]})",
       "invalid length 1, expected an array of length 2"},
      {"PlaceParams", R"({"path": "a", "center": [10, 20], "scale": 50})",
       R"(read: {"center":[10.0,20.0],"path":"a","scale":50.0})"},
      {"ExportDataSetsParams", R"({"dir": "d", "data_sets": ["a", 1]})",
       "invalid type: integer `1`, expected a string"},
      {"PointerParams", R"({"events": {"x": 1}})", "invalid type: map, expected a sequence"},
      {"UiSetParams", R"({"fields": null})", R"(read: {"fields":null})"},
      {"JobCancelParams", R"({"job": null})", "read: {}"},
      {"RunParams", R"({"id": "a", "zz": 1})",
       "unknown field `zz`, expected one of `id`, `params`, `wait`"},
      // Present members are read in byte order before absent required ones are looked for.
      {"BatchParams", R"({"stop_on_error": 3})", "invalid type: integer `3`, expected a boolean"},
      {"BatchParams", R"({"steps": [{}]})", "missing field `id`"},
      {"BatchParams", R"({"steps": [5]})", "invalid type: integer `5`, expected struct RunParams"},
      {"BatchParams", R"({"steps": [[]]})",
       "invalid length 0, expected struct RunParams with 3 elements"},
      {"BatchParams", R"({"steps": [["a", {"x": 1}, false]]})",
       R"(read: {"steps":[{"id":"a","params":{"x":1},"wait":false}]})"},
  };
  for (const auto &c : cases) {
    // Adds the record and its input to a failure, since all rows share one expectation.
    SCOPED_TRACE(std::string(c.record) + " " + c.arguments);
    EXPECT_EQ(read_error(c.record, Json::parse(c.arguments)), c.outcome);
  }
}

} // namespace
