// Reading records straight from JSON text and writing them as text: document order, repeated
// keys, positions, the parser's own errors, the nesting limit and the compact text form; the
// tile data and stored tile readers with their text twins.

#include "settings/brush_records.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/json_text_writer.hpp"
#include "settings/path_records.hpp"
#include "settings/preset_records.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;
using namespace settings;

// Compares two ways of reading the same records: straight from text, and from a json value that
// was parsed beforehand. Where a text is readable both must give the same result; where it isn't,
// the text reader must report the exact message with line and column. Writing is checked for its
// exact compact text and by reading it back. The tile and action tests then do the same for the
// public functions, whose stream versions take text and whose plain versions take a json value.
struct TextCase {
  // Points at a type description the case doesn't own, so the description must outlive the table.
  const Type *type;
  std::string input;
  const char *error; // null: reads, and reads as the value reader reads the parsed text
};

// nested_lists(2) gives "[[]]", so the depth is also the column of the innermost opening bracket.
std::string nested_lists(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonText, ReadsLikeTheValueReaderWithPositions) {
  // Its elements may be anything, so nesting is bounded by the reader's limit and not by the type:
  // 127 levels are read and the 128th bracket fails at column 128.
  static constexpr Type nested = list_of(types::any);
  // Columns count from 1, restart after a newline and point at the last character read. In
  // {"anchor":{"x":1,"y":2,"x":3}} the second "x" fills columns 24 to 26, so the duplicate is
  // reported at 26. A missing field is known only at the closing brace. Problems surface in text
  // order: a bad smooth placed before a bad anchor is the one reported, although anchor comes
  // first in the array form.
  const TextCase cases[] = {
      {&knot_type(), R"({"anchor":{"x":1,"y":2},"in_ctrl":[1,2],"out_ctrl":[1,2]})", nullptr},
      {&knot_type(), "[[1,2],[1,2],[1,2],true]", nullptr},
      {&knot_type(), " \n [[1,2],[1,2],[1,2]] \n", nullptr},
      {&knot_type(), R"({"smooth":1,"anchor":null})",
       "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {&knot_type(), R"({"anchor":{"x":1,"y":2,"x":3}})",
       "duplicate field `x` at line 1 column 26"},
      {&knot_type(), R"({"anchor":[1,2]})", "missing field `in_ctrl` at line 1 column 16"},
      {&knot_type(), "[[1,2],[1,2],[1,2],true,5]", "trailing characters at line 1 column 25"},
      {&knot_type(), "[[1,2,3],[1,2],[1,2]]", "trailing characters at line 1 column 7"},
      {&knot_type(), "[[1,2],[1,2],[1,2]] x", "trailing characters at line 1 column 21"},
      {&knot_type(), "[[1,2],[1,2],[1,2],]", "trailing comma at line 1 column 20"},
      {&knot_type(), "[[1,2],\n[1,2]", "EOF while parsing a list at line 2 column 5"},
      {&knot_type(), "", "EOF while parsing a value at line 1 column 0"},
      {&knot_type(), "[[1,2] [1,2]]", "expected `,` or `]` at line 1 column 8"},
      {&knot_type(), "{anchor: 1}", "key must be a string at line 1 column 2"},
      {&knot_type(), R"({"anchor" 1})", "expected `:` at line 1 column 11"},
      {&knot_type(), "[[1,2],[1,2],[1,2],tru]", "expected value at line 1 column 20"},
      {&knot_type(), "[[1e999,2],[1,2],[1,2]]", "number out of range at line 1 column 7"},
      {&knot_type(), "[[01,2],[1,2],[1,2]]", "expected `,` or `]` at line 1 column 4"},
      {&knot_type(), "\"a\\qb\"", "invalid escape at line 1 column 4"},
      {&knot_type(), "\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {&subpath_type(), R"({"closed":true,"knots":[],"op":5})",
       "expected value at line 1 column 32"},
      {&subpath_type(), R"({"closed":true,"knots":[],"op":"Or"})",
       "unknown variant `Or`, expected one of `Combine`, `Subtract`, `Intersect`, `Exclude`, "
       "`Join` at line 1 column 35"},
      {&subpath_type(), R"({"closed":true,"knots":[],"op":{"Join":null}})", nullptr},
      {&nested, nested_lists(127), nullptr},
      {&nested, nested_lists(128), "recursion limit exceeded at line 1 column 128"},
      {&types::text, "\"caf\\u00e9 \\ud83d\\ude00\"", nullptr},
  };
  for (const TextCase &c : cases) {
    auto read = read_json_text(*c.type, c.input);
    if (c.error == nullptr) {
      ASSERT_THAT(read, HasValue()) << c.input;
      // json::parse is called only for readable rows, as it would throw on the malformed texts of
      // the others.
      EXPECT_EQ(read, read_value(*c.type, json::parse(c.input))) << c.input;
    } else {
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
    }
  }
}

TEST(JsonText, WritesCompactInDeclarationOrder) {
  // The array form has three elements and leaves out smooth, which is why the written text ends
  // with false.
  const json knot = *read_value(knot_type(), json::parse("[[0.1, 20], [1e30, -0.5], [3, 4]]"));
  EXPECT_EQ(write_json_text(knot_type(), knot),
            R"({"anchor":{"x":0.1,"y":20.0},"in_ctrl":{"x":1e+30,"y":-0.5},)"
            R"("out_ctrl":{"x":3.0,"y":4.0},"smooth":false})");
  json odd = knot;
  odd["anchor"]["x"] = std::numeric_limits<double>::quiet_NaN();
  // The 20 characters run through the comma after null, so the rest of the knot isn't compared.
  EXPECT_EQ(write_json_text(knot_type(), odd).substr(0, 20), R"({"anchor":{"x":null,)");
  EXPECT_EQ(read_json_text(knot_type(), write_json_text(knot_type(), knot)), knot);
}

TEST(TileRecords, DataInAndStoredTilesFromValuesAndText) {
  EXPECT_EQ(*deserialize_data_in(json("AAD//w==")), json("AAD//w=="));
  // A list passes through single precision, which turns 0.1 into 0.10000000149011612.
  EXPECT_EQ(*deserialize_data_in(json::parse("[0, 1, 0.1]")),
            json::parse("[0, 1, 0.10000000149011612]"));
  // The input may be a string or a list of numbers. When neither fits, this one message is given
  // without saying what was wrong inside, as with the "1" in the list below.
  const char *mismatch = "data did not match any variant of untagged enum DataIn";
  EXPECT_THAT(deserialize_data_in(json(true)), HasErrorText(mismatch));
  EXPECT_THAT(deserialize_data_in(json::parse(R"([0, "1"])")), HasErrorText(mismatch));
  EXPECT_THAT(deserialize_data_in_stream("[0,1]"), HasValue());
  // The text reader adds the position to the same message; true ends at column 4.
  EXPECT_THAT(deserialize_data_in_stream("true"),
              HasErrorText(std::string(mismatch) + " at line 1 column 4"));

  // The array form holds key, width, height and preview in that order. The preview has its own
  // size, here 1 by 1 for a 10 by 10 tile.
  const char *tile = R"(["k", 10, 10, {"width": 1, "height": 1, "data": [0.5]}])";
  auto stored = deserialize_stored_tile(json::parse(tile));
  ASSERT_THAT(stored, HasValue());
  // Reading replaces the list of fractions with base64 text of 16-bit samples, low byte first.
  EXPECT_EQ((*stored)["preview"]["data"], "AIA="); // one sample of 32768
  EXPECT_EQ(deserialize_stored_tile_stream(tile), stored);
  EXPECT_THAT(deserialize_stored_tile(json::parse(R"({"key": "k", "width": 1, "height": 1})")),
              HasErrorText("missing field `preview`"));
  // Only the text reader can report this, because a parsed json object keeps a single entry per
  // key.
  EXPECT_THAT(deserialize_stored_tile_stream(R"({"key":"k","key":"j"})"),
              HasErrorText("duplicate field `key` at line 1 column 16"));
  // The empty preview would fail too, but elements are read in order and the width is refused
  // first.
  EXPECT_THAT(deserialize_stored_tile(json::parse(R"(["k", -1, 1, {}])")),
              HasErrorText("invalid value: integer `-1`, expected u32"));
  // This is 2 to the power 32, one more than a u32 can hold.
  EXPECT_THAT(deserialize_stored_tile(json::parse(R"(["k", 4294967296, 1, {}])")),
              HasErrorText("invalid value: integer `4294967296`, expected u32"));
  EXPECT_THAT(deserialize_stored_tile(json::parse(R"(["k", 1, 1])")),
              HasErrorText("invalid length 3, expected struct StoredTile with 4 elements"));
  EXPECT_EQ(serialize_stored_tile_value(*stored), json({{"stored", *stored}}));

  auto clamped = read_value(gray_tile_type(), json::parse(R"({"width": 2, "height": 1,
      "data": [1.5, -1]})"));
  // Samples outside 0 to 1 are clamped, not refused, so the read succeeds.
  ASSERT_THAT(clamped, HasValue());
  EXPECT_EQ((*clamped)["data"], "//8AAA=="); // 65535 then 0
}

TEST(TileRecords, TilesAndActionsFromText) {
  EXPECT_THAT(deserialize_tile_data_stream(R"({"width":1,"height":1,"data":[1]})"), HasValue());
  EXPECT_THAT(deserialize_tile_data_stream(R"({"width":1,"width":1,"height":1,"data":[1]})"),
              HasErrorText("duplicate field `width` at line 1 column 18"));
  // Width times height asks for 2 samples and 1 is given. The count can be judged only once all
  // fields are in, so the position is that of the closing brace, column 33.
  EXPECT_THAT(deserialize_tile_data_stream(R"({"width":2,"height":1,"data":[1]})"),
              HasErrorText("tile data has 1 samples, expected 2\u00d71 at line 1 column 33"));
  const char *actions = R"([{"name":"A","steps":[["layer.new.layer",{}]],"dialogs":[2,1,2]}])";
  // The value reader's result is the expected one, so the test fixes agreement between the two and
  // not the content.
  EXPECT_EQ(deserialize_actions_stream(actions), deserialize_actions(json::parse(actions)));
  // The column counts from the start of the whole text, not of the inner object: the second "name"
  // ends at 19.
  EXPECT_THAT(deserialize_actions_stream(R"([{"name":"A","name":"B"}])"),
              HasErrorText("duplicate field `name` at line 1 column 19"));
}

} // namespace
