// Adjustment records: every kind round-trips, the reading defaults, the errors and the check.

#include "record_test_support.hpp"
#include "records/adjustment_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorText;
using testing_support::HasValue;

// One value for each of the 17 kinds. The list is kept by hand, so a new kind is covered by the
// round trip only once it is added here.
std::vector<doc::Adjustment> every_adjustment_kind() {
  doc::Levels levels;
  // Only the third channel is changed, so a mix-up between channels would show.
  levels.per_channel[2].gamma = 1.5f;
  levels.space = doc::AdjustmentSpace::Cmyk;
  doc::Curves curves;
  // 0.1 and 0.9 have no exact binary form, so they also test that floats come back unchanged.
  curves.master = {{0, 0.1f}, {1, 0.9f}};
  curves.per_channel[1] = {{0.5f, 0.6f}};
  curves.black = {{0, 0}};
  curves.pencil = true;
  doc::HueSaturation hue;
  hue.ranges[3].bounds = {-10, 0, 10, 20};
  doc::BlackWhite bw;
  bw.tint = doc::kBlackWhiteDefaultTint;
  doc::ColorLookup lookup{"look", nullptr, 2, true, false};
  // Edge values are mixed in: zero posterize levels, a gradient without stops, and the raw bytes 0
  // and 255, the two ends of the 8-bit range.
  return {doc::BrightnessContrast{10, -5, true},
          levels,
          curves,
          doc::Exposure{1, 0.1f, 2.2f},
          doc::Vibrance{10, 20},
          hue,
          doc::ColorBalance{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, false},
          bw,
          doc::PhotoFilter{},
          doc::ChannelMixer{},
          lookup,
          doc::Invert{},
          doc::Posterize{0},
          doc::Threshold{0.5f},
          doc::GradientMap{{}, true, true},
          doc::SelectiveColor{false, {}},
          doc::UnsupportedAdjustment{"blwh", {0, 255}}};
}

TEST(FormatAdjustmentRecords, EveryKindRoundTrips) {
  for (const doc::Adjustment &adjustment : every_adjustment_kind()) {
    const nlohmann::json tree = written_tree(adjustment);
    EXPECT_THAT(format::codec::read_value<doc::Adjustment>(tree), HasValue(adjustment)) << tree;
    // Writing the value that was read must give the same tree again, which catches a difference
    // that comparing values might overlook.
    EXPECT_EQ(written_tree(*format::codec::read_value<doc::Adjustment>(tree)), tree);
  }
  // A lookup of size 2 has 2 x 2 x 2 colours of 3 values each, hence 24 floats.
  doc::ColorLookup with_table{"cube", std::make_shared<const std::vector<float>>(24, 0.5f), 2};
  auto read = format::codec::read_value<doc::Adjustment>(written_tree(doc::Adjustment{with_table}));
  ASSERT_THAT(read, HasValue());
  // Compares the contents through the pointers, as the table that was read is a vector of its own.
  EXPECT_EQ(*std::get<doc::ColorLookup>(*read).lut, *with_table.lut);
}

TEST(FormatAdjustmentRecords, InvertForms) {
  // The writer gives the bare string, while the reader also takes a map from the name to null.
  EXPECT_EQ(written_text(doc::Adjustment{doc::Invert{}}), R"("Invert")");
  for (const char *text : {R"("Invert")", R"({"Invert": null})"})
    EXPECT_THAT(read_json_text<doc::Adjustment>(text), HasValue(doc::Adjustment{doc::Invert{}}))
        << text;
  // An adjustment is read inside a layer content, which also takes an empty map for null.
  format::codec::BufferedRead buffered;
  // Read while `buffered` is alive; it is declared after the loop, so the two forms there are read
  // without it.
  EXPECT_THAT(read_json_text<doc::Adjustment>(R"({"Invert": {}})"),
              HasValue(doc::Adjustment{doc::Invert{}}));
}

TEST(FormatAdjustmentRecords, MissingKeysTakeTheirDefaults) {
  const char *identity =
      R"({"in_black": 0, "in_white": 1, "gamma": 1, "out_black": 0, "out_white": 1})";
  // Gives only `master` and `per_channel`, with identity values, and must equal a default
  // `Levels`.
  auto levels = read_json_text<doc::Adjustment>(std::string(R"({"Levels": {"master": )") +
                                                identity + R"(, "per_channel": [)" + identity +
                                                "," + identity + "," + identity + "]}}");
  ASSERT_THAT(levels, HasValue(doc::Adjustment{doc::Levels{}}));
  // Two keys were read and four are written, so defaults are spelled out on writing.
  EXPECT_EQ(written_tree(*levels)["Levels"].size(), 4u);
  auto curves =
      read_json_text<doc::Adjustment>(R"({"Curves": {"master": [], "per_channel": [[], [], []]}})");
  EXPECT_THAT(curves, HasValue(doc::Adjustment{doc::Curves{}}));
  // `ranges` is missing and takes the default ranges, while the unknown key `x` is ignored.
  auto hue = read_json_text<doc::Adjustment>(
      R"({"HueSaturation": {"hue": 0, "saturation": 0, "lightness": 0, "colorize": false, "x": 1}})");
  ASSERT_THAT(hue, HasValue());
  EXPECT_EQ(std::get<doc::HueSaturation>(*hue).ranges, doc::default_hue_ranges());
  auto bw = read_json_text<doc::Adjustment>(R"({"BlackWhite": {"weights": [1, 2, 3, 4, 5, 6]}})");
  ASSERT_THAT(bw, HasValue());
  EXPECT_EQ(std::get<doc::BlackWhite>(*bw).tint, std::nullopt);
  // A missing tint is written back as an explicit null.
  EXPECT_TRUE(written_tree(*bw)["BlackWhite"]["tint"].is_null());
  auto lookup = read_json_text<doc::Adjustment>(R"({"ColorLookup": {"name": "", "size": 0}})");
  ASSERT_THAT(lookup, HasValue(doc::Adjustment{doc::ColorLookup{}}));
  auto empty_table =
      read_json_text<doc::Adjustment>(R"({"ColorLookup": {"name": "", "lut": [], "size": 0}})");
  ASSERT_THAT(empty_table, HasValue());
  // An empty table is kept apart from a missing one: it is written back as an empty list.
  EXPECT_EQ(written_tree(*empty_table)["ColorLookup"]["lut"], nlohmann::json::array());
}

TEST(FormatAdjustmentRecords, ReaderErrors) {
  // Several cases sit just outside a range: 4294967296 is one more than a u32 holds, and 256 is
  // one more than a u8 holds. `4.0` is refused although it is a whole number, because the form of
  // the number counts as well as its value. `levels` fails because variant names are
  // case-sensitive.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"levels": {}})", "unknown variant `levels`, expected one of `BrightnessContrast`, "
                            "`Levels`, `Curves`, `Exposure`, `Vibrance`, `HueSaturation`, "
                            "`ColorBalance`, `BlackWhite`, `PhotoFilter`, `ChannelMixer`, "
                            "`ColorLookup`, `Invert`, `Posterize`, `Threshold`, `GradientMap`, "
                            "`SelectiveColor`, `Unsupported`"},
      {R"({"Invert": null, "Posterize": {"levels": 2}})",
       "invalid value: map, expected map with a single key"},
      {R"("Posterize")", "invalid type: unit variant, expected struct variant"},
      {R"({"Posterize": {"levels": 4.0}})", "invalid type: floating point `4.0`, expected u32"},
      {R"({"Posterize": {"levels": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"Posterize": {"levels": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"Unsupported": {"psd_key": "x", "raw": [0, 256]}})",
       "invalid value: integer `256`, expected u8"},
      {R"({"GradientMap": {"stops": [[0]], "reverse": false}})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"HueSaturation": {"hue": 0, "saturation": 0, "lightness": 0, "colorize": false,
           "ranges": [{"hue": 0, "saturation": 0, "lightness": 0, "bounds": [0, 0, 0, 0]}]}})",
       "invalid length 1, expected an array of length 6"},
      {R"({"Curves": {"master": [], "per_channel": [[], [], []], "space": "rgb"}})",
       "unknown variant `rgb`, expected one of `Rgb`, `Cmyk`, `Lab`"},
      {R"({"BlackWhite": {"weights": [1, 2, 3, 4, 5, 6], "tint": [1, 2]}})",
       "invalid length 2, expected an array of length 3"},
      {R"({"Threshold": {}})", "missing field `level`"},
      {R"(7)", "invalid type: integer `7`, expected string or map"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_json_text<doc::Adjustment>(text), HasErrorText(error)) << text;
}

// The check reports the path of a number that isn't finite, starting with the prefix passed in,
// less its leading dot. The path follows the JSON form, so the variant's name comes right after
// the prefix.
TEST(FormatAdjustmentRecords, NumberCheckPaths) {
  doc::Levels levels;
  levels.per_channel[2].gamma = NAN;
  EXPECT_EQ(check_at(doc::Adjustment{levels}, ".document.layers[0].content.adjustment"),
            fails_at("document.layers[0].content.adjustment.Levels.per_channel[2].gamma"));
  doc::BlackWhite bw;
  bw.tint = doc::Rgb3{0, NAN, 0};
  EXPECT_EQ(check_at(doc::Adjustment{bw}, ".a"), fails_at("a.BlackWhite.tint[1]"));
  std::vector<float> table(12, 0);
  // The table is indexed flat: this value is reported as `lut[7]`, not by colour and component.
  table[7] = NAN;
  doc::ColorLookup lookup{"", std::make_shared<const std::vector<float>>(table), 2};
  EXPECT_EQ(check_at(doc::Adjustment{lookup}, ".a"), fails_at("a.ColorLookup.lut[7]"));
  doc::ChannelMixer mixer;
  mixer.matrix[1][3] = INFINITY;
  EXPECT_EQ(check_at(doc::Adjustment{mixer}, ".a"), fails_at("a.ChannelMixer.matrix[1][3]"));
  doc::GradientMap map;
  // In JSON a stop is a pair of position and colour, so the colour is element 1 and its third
  // component is element 2, which gives `stops[1][1][2]`.
  map.stops[1].color[2] = NAN;
  EXPECT_EQ(check_at(doc::Adjustment{map}, ".a"), fails_at("a.GradientMap.stops[1][1][2]"));
  // 1e39 is beyond the largest float, about 3.4e38. Reading still succeeds, and it is left to the
  // check to refuse the value.
  auto huge = read_json_text<doc::Adjustment>(
      R"({"BrightnessContrast": {"brightness": 1e39, "contrast": 0, "legacy": false}})");
  ASSERT_THAT(huge, HasValue());
  EXPECT_EQ(check_at(*huge, ".c.adjustment"),
            fails_at("c.adjustment.BrightnessContrast.brightness"));
  // A kind that carries no numbers gives a default-constructed result.
  EXPECT_EQ(check_at(doc::Adjustment{doc::Invert{}}, ".a"), format::CheckResult{});
}

} // namespace
