// Swatch colours in their own models, swatches and the written swatch groups.

#include "settings/record_reader.hpp"
#include "settings/swatch_records.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using settings::deserialize_swatch_color;
using testing_support::HasErrorText;

TEST(SwatchColors, ReadEachModelAndRefuseWithTheReadersText) {
  EXPECT_EQ(deserialize_swatch_color(json::parse(R"({"values": [1, 0, 0], "model": "rgb"})")),
            deserialize_swatch_color(json::parse(R"({"model": "rgb", "values": [1, 0, 0]})")));
  // The array form holds the model first and its values second, and reads to the same tagged
  // object as the object form.
  EXPECT_EQ(deserialize_swatch_color(json::parse(R"(["cmyk", [0, 0.5, 1, 0]])")),
            json::parse(R"({"model": "cmyk", "values": [0.0, 0.5, 1.0, 0.0]})"));
  EXPECT_TRUE(deserialize_swatch_color(json::parse(R"({"model": "gray", "values": 0.5})")));
  EXPECT_TRUE(deserialize_swatch_color(
      json::parse(R"({"model": "book", "values": {"space": 2, "values": [0, 1, 2, 65535]}})")));
  // The model decides what shape its values must have: gray takes one bare number, cmyk an array
  // of exactly four, and book an object. The colour as a whole may be an array, but the values of
  // book may not. In ["cmyk", [...], 7] the length 3 counts the outer array, whereas in the case
  // before it the same length counts the channels. The space 65536 is one past the u16 maximum.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"model": "gray", "values": [0.5]})", "invalid type: sequence, expected f32"},
      {R"(["cmyk", [0, 0.5, 1]])", "invalid length 3, expected an array of length 4"},
      {R"(["cmyk", [0, 0.5, 1, 0], 7])", "invalid length 3, expected tuple variant SwatchColor"},
      {R"({"model": "book", "values": {"space": 65536, "values": [0, 0, 0, 0]}})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"model": "book", "values": [2, [0, 0, 0, 0]]})",
       "invalid type: sequence, expected struct variant SwatchColor::Book"},
      {R"({"values": [1, 0, 0]})", "missing field `model`"},
      {R"({"model": "rgb"})", "missing field `values`"},
      {R"({"model": "RGB", "values": [1, 0, 0]})",
       "unknown variant `RGB`, expected one of `rgb`, `hsb`, `cmyk`, `lab`, `gray`, `book`"},
      {"5", "invalid type: integer `5`, expected struct SwatchColor"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_swatch_color(json::parse(input)), HasErrorText(error)) << input;
}

TEST(SwatchColors, ValuesReadForTheirModel) {
  using settings::deserialize_swatch_color_values;
  // Here the model is passed on its own and the json holds only the values; the result is the same
  // tagged colour that the combined form gives.
  EXPECT_EQ(deserialize_swatch_color_values("lab", json::parse("[50, 0, -20]")),
            deserialize_swatch_color(json::parse(R"({"model": "lab", "values": [50, 0, -20]})")));
  EXPECT_EQ(*deserialize_swatch_color_values("gray", 1), json::parse(R"({"model": "gray",
      "values": 1.0})"));
  EXPECT_THAT(deserialize_swatch_color_values("hsb", json::parse("[1, 2]")),
              HasErrorText("invalid length 2, expected an array of length 3"));
  // Model names are matched by case, as in the combined form, and the refusal lists the accepted
  // ones.
  EXPECT_THAT(deserialize_swatch_color_values("Gray", 1),
              HasErrorText("unknown variant `Gray`, expected one of `rgb`, `hsb`, `cmyk`, "
                           "`lab`, `gray`, `book`"));
}

TEST(SwatchGroups, WriteKindsOnlyWhenNotProcess) {
  // The groups are passed by pointer, and a null pointer is written as a JSON null, which stays
  // distinct from an empty array.
  EXPECT_TRUE(settings::serialize_swatch_groups(nullptr).is_null());
  json groups = json::array();
  json items = json::array();
  // Red leaves out its kind and Ink sets one, so the written text can be checked both without and
  // with the key.
  for (const char *swatch : {R"({"name": "Red", "color": {"model": "rgb", "values": [1, 0, 0]}})",
                             R"({"name": "Ink", "color": ["gray", 0.5], "kind": "spot"})"}) {
    // The swatches go through the reader first, so the writer gets them in normalised form: the
    // colour of Ink arrives as an array and is stored as an object.
    auto read = settings::read_value(settings::swatch_type(), json::parse(swatch));
    ASSERT_TRUE(read) << swatch;
    items.push_back(*read);
  }
  groups.push_back(json{{"name", "Basics"}, {"items", items}});
  const json written = settings::serialize_swatch_groups(&groups);
  EXPECT_EQ(written, json::parse(R"([{"name": "Basics", "items": [
      {"name": "Red", "color": {"model": "rgb", "values": [1.0, 0.0, 0.0]}},
      {"name": "Ink", "color": {"model": "gray", "values": 0.5}, "kind": "spot"}]}])"));
  // Reading the written swatches must restore the very values that were written. For Red this
  // means the reader's default has to match the kind that the writer leaves out; changing one
  // without the other would break the round trip.
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(settings::read_value(settings::swatch_type(), written[0]["items"][i]), items[i]);
}

} // namespace
