// The shared reading rules on small records of their own: forms, defaults, error texts.

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// Linear stands alone and may be given as a bare string. Custom carries a text and has to be given
// as an object with that single key.
constexpr Variant shape_variants[] = {{"Linear"}, {"Custom", &types::text}};
constexpr Type shape = enumeration(shape_variants);
// The order of the fields sets their positions in the array form. A default is JSON text, so the
// one for `name` has quotes inside the raw string. The `true` marks a field that must be present,
// and the last entry of `size` is a second key accepted for it.
constexpr Field knot_fields[] = {
    {"x", &types::f32, "", true},
    {"name", &types::text, R"("knot")"},
    {"count", &types::u16, "3"},
    {"shape", &shape, R"("Linear")"},
    {"size", &types::i32, "0", false, "size_px"},
};
// The name given here is the one that appears in the refusals, as in "expected struct Knot".
constexpr Type knot = record("Knot", knot_fields);

struct ReaderCase {
  const char *input;
  const char *error;
};

TEST(RecordReader, RefusesEachFaultWithTheReadersText) {
  // Integer fields refuse numbers written with a fraction or an exponent even when the value is
  // whole: 3.0 and 1e2 both fail, the latter shown as 100.0. The range edges are just past the
  // limits, 65536 for u16 and 2147483648 for i32. Giving a field under both of its keys counts as
  // a duplicate and is reported under the main name.
  const ReaderCase cases[] = {
      {"null", "invalid type: null, expected struct Knot"},
      {"true", "invalid type: boolean `true`, expected struct Knot"},
      {"\"k\"", "invalid type: string \"k\", expected struct Knot"},
      {"2.5", "invalid type: floating point `2.5`, expected struct Knot"},
      {"{}", "missing field `x`"},
      {"[]", "invalid length 0, expected struct Knot with 5 elements"},
      {"[1, \"a\", 2, \"Linear\", 0, 9]", "invalid length 6, expected fewer elements in array"},
      {R"({"x": "1"})", "invalid type: string \"1\", expected f32"},
      {R"({"x": 1, "name": null})", "invalid type: null, expected a string"},
      {R"({"x": 1, "count": -1})", "invalid value: integer `-1`, expected u16"},
      {R"({"x": 1, "count": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"x": 1, "count": 3.0})", "invalid type: floating point `3.0`, expected u16"},
      {R"({"x": 1, "count": 1e2})", "invalid type: floating point `100.0`, expected u16"},
      {R"({"x": 1, "shape": "linear"})", "unknown variant `linear`, expected `Linear` or `Custom`"},
      {R"({"x": 1, "shape": {"Linear": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"x": 1, "shape": {}})", "invalid value: map, expected map with a single key"},
      {R"({"x": 1, "shape": {"Linear": null, "Custom": "a"}})",
       "invalid value: map, expected map with a single key"},
      {R"({"x": 1, "shape": 3})", "invalid type: integer `3`, expected string or map"},
      {R"({"x": 1, "shape": "Custom"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"x": 1, "shape": {"Custom": 4}})", "invalid type: integer `4`, expected a string"},
      {R"({"x": 1, "size": 1, "size_px": 2})", "duplicate field `size`"},
      {R"({"x": 1, "size": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
  };
  for (const ReaderCase &c : cases)
    EXPECT_THAT(read_value(knot, json::parse(c.input)), HasErrorText(c.error)) << c.input;
}

TEST(RecordReader, ReadsObjectsAndArraysAlikeWithDefaults) {
  // Only the first field differs from its default here, so the inputs below can leave out the rest
  // and still match.
  const json expected = {
      {"x", 1.5}, {"name", "knot"}, {"count", 3}, {"shape", "Linear"}, {"size", 0}};
  // Keys are matched by case and unknown ones are skipped without looking at their values, so
  // neither "X" nor "other" has an effect.
  EXPECT_EQ(read_value(knot, json::parse(R"({"x": 1.5, "X": [1], "other": null})")), expected);
  // An array may stop early as long as the remaining fields have defaults. The empty array is
  // refused because the first field has none.
  EXPECT_EQ(read_value(knot, json::parse("[1.5]")), expected);
  // {"Linear": null} is the long form of a variant without a value and is reduced to the plain
  // string "Linear".
  EXPECT_EQ(read_value(knot, json::parse(R"([1.5, "knot", 3, {"Linear": null}])")), expected);
  const auto custom = read_value(knot, json::parse(R"({"x": 0, "shape": {"Custom": "s"}})"));
  ASSERT_TRUE(custom);
  EXPECT_EQ((*custom)["shape"], json::parse(R"({"Custom": "s"})"));
  // A value given under the second key is stored under the main name, so later lookups need only
  // "size".
  EXPECT_EQ((*read_value(knot, json::parse(R"({"x": 0, "size_px": -4})")))["size"], -4);
  // Values built in code hold signed integers; a non-negative one is a fine unsigned value.
  EXPECT_EQ((*read_value(knot, json{{"x", 0}, {"count", 7}}))["count"], 7u);
  EXPECT_THAT(read_value(knot, json{{"x", 0}, {"count", -7}}),
              HasErrorText("invalid value: integer `-7`, expected u16"));
}

TEST(RecordReader, NarrowsThirtyTwoBitFloatsAndWritesNonFiniteAsNull) {
  const auto read = read_value(knot, json::parse(R"({"x": 0.1})"));
  ASSERT_TRUE(read);
  // The field is stored as a 32-bit float and widened again, so 0.1 comes back as
  // 0.10000000149011612.
  EXPECT_EQ((*read)["x"].get<double>(), 0.10000000149011612);
  // 1e300 fits a double but overflows a 32-bit float to infinity. That is no error on reading; the
  // value is lost on writing, and the null written for it is refused when read again.
  const auto huge = read_value(knot, json::parse(R"({"x": 1e300})"));
  ASSERT_TRUE(huge);
  const json written = write_value(knot, *huge);
  EXPECT_TRUE(written["x"].is_null());
  EXPECT_THAT(read_value(knot, written), HasErrorText("invalid type: null, expected f32"));
}

TEST(RecordReader, FixedPairsRefuseOtherLengths) {
  // A pair has no defaults to fill in, unlike a record, so one element is too few. Short and long
  // arrays get different texts.
  EXPECT_THAT(read_value(types::f32_pair, json::parse("[0]")),
              HasErrorText("invalid length 1, expected a tuple of size 2"));
  EXPECT_THAT(read_value(types::f32_pair, json::parse("[0, 0, 0]")),
              HasErrorText("invalid length 3, expected fewer elements in array"));
  EXPECT_THAT(read_value(types::f32_pair, json::parse("0")),
              HasErrorText("invalid type: integer `0`, expected a tuple of size 2"));
  EXPECT_EQ(read_value(types::f32_pair, json::parse("[1, 0.5]")), json::parse("[1.0, 0.5]"));
}

} // namespace
