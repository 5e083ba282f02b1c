// Records nested in a layer content are read from a buffered copy: their surplus array items
// fail expecting "{n} elements in sequence", where the same records read straight from the
// tree (a layer's own style and masks) expect "fewer elements in array". Also the key tables
// of the records whose keys callers match on their own.

#include "format/layer_m.hpp"
#include "format/record_io.hpp"
#include "format/record_keys.hpp"
#include "layer_test_records.hpp"
#include "support/expected_matchers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using format_test::group_content_json;
using format_test::minimal_layer_json;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Eleven items of a glow in array form, with the closing bracket left off on purpose. A test can
// then close the array, append a twelfth item or cut the last one before closing it.
const char *const kGlowElements =
    R"([{"enabled": true, "blend": "Screen", "opacity": 1},
        {"Color": {"mode": "Rgb", "c": [1, 1, 0, 0], "alpha": 1}}, "Softer", 0, 5, "Linear",
        false, 50, 0, 0, "Edge")";

// Replaces the effect list of a minimal layer with the one given, so the outcome of a read depends
// on that effect alone.
json layer_with_effect(const std::string &effect) {
  json layer = minimal_layer_json(7);
  layer["effects"]["items"] = json::array({json::parse(effect)});
  return layer;
}

// A group content holding one child layer: everything in the child is read buffered.
std::expected<format::ContentM, format::ReadError> read_in_group(const json &child) {
  return format::read_record<format::ContentM>(group_content_json(json::array({child})));
}

// Each faulty record is read twice where the two routes differ: as a child inside a group content,
// and as a layer of its own. The data is identical, so a difference in the text comes from the
// route. A change to the shared reading code has to keep both texts.
TEST(FormatNestedRecords, SurplusItemsNameTheirCountInsideAContent) {
  const std::string glow = std::string(R"({"OuterGlow": )") + kGlowElements + "]}";
  const std::string long_glow = std::string(R"({"OuterGlow": )") + kGlowElements + ", 1]}";
  EXPECT_THAT(read_in_group(layer_with_effect(glow)), HasValue());
  EXPECT_THAT(read_in_group(layer_with_effect(long_glow)),
              HasErrorText("invalid length 12, expected 11 elements in sequence"));
  EXPECT_THAT(format::read_record<format::LayerM>(layer_with_effect(long_glow)),
              HasErrorText("invalid length 12, expected fewer elements in array"));
  // The last comma stands just before the final item, so cutting there leaves ten. Too few items
  // names the struct, unlike the surplus case, which names just the count.
  const std::string short_glow = std::string(kGlowElements);
  EXPECT_THAT(read_in_group(layer_with_effect(R"({"OuterGlow": )" +
                                              short_glow.substr(0, short_glow.rfind(',')) + "]}")),
              HasErrorText("invalid length 10, expected struct Glow with 11 elements"));

  json referenced = minimal_layer_json(8);
  // The braces build a JSON array of three numbers, one more than the pair this member holds.
  referenced["effects"]["reference"] = {0.5, 2, 3};
  EXPECT_THAT(read_in_group(referenced), HasErrorText("invalid length 3, expected 2 elements in "
                                                      "sequence"));
  EXPECT_THAT(format::read_record<format::LayerM>(referenced),
              HasErrorText("invalid length 3, expected fewer elements in array"));
  // Here the buffered route is the more lenient one: an empty map is accepted as the value of a
  // variant without data, while the direct route insists on a unit.
  json video = minimal_layer_json(9);
  video["video"] = json::parse(R"({"frames": [], "source": {"Blank": {}}, "fps": 24})");
  EXPECT_THAT(read_in_group(video), HasValue()) << "a buffered unit variant may hold {}";
  EXPECT_THAT(format::read_record<format::LayerM>(video),
              HasErrorText("invalid type: map, expected unit"));
  // A braced list with a single number is still an array, so this is a pair with its second half
  // missing, not a plain number.
  referenced["effects"]["reference"] = {1};
  EXPECT_THAT(read_in_group(referenced), HasErrorText("invalid length 1, expected a tuple of "
                                                      "size 2"));
}

// Holds its texts as strings, since the contents are joined together from shared beginnings and
// have to be owned by the table.
struct NestedCase {
  std::string content;
  std::string error;
};

// The contents are read directly here, yet the records inside them still report the buffered form
// of the surplus error, such as 26 items where 25 are expected. An error in a nested record comes
// out unchanged, without the name of the content around it.
TEST(FormatNestedRecords, RecordsInsideContentsKeepTheirOwnErrors) {
  // This beginning and the smart one below stop after a comma with the object still open. Each
  // case adds the member under test and the closing brace, so the members before it are valid and
  // cannot cause the error.
  const std::string text = R"({"kind": "text", "text": "", "font_family": "", "size_pt": 1,
      "color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, "transform": {"m": [1, 0, 0, 1, 0,
      0]}, )";
  const std::string smart = R"({"kind": "smart", "source": {"kind": "linked", "path": "a"},
      "transform": {"m": [1, 0, 0, 1, 0, 0]}, "smart_filters": [], )";
  const std::string rect = R"({"x0": 0, "y0": 0, "x1": 1, "y1": 1})";
  // Some rows need care. The warp given as a one-item array reports length 5, so the number in
  // that message is not simply the count of items supplied. A weight of 400.0 is refused because
  // it is a floating point number, even though its value is whole. Names are matched by exact
  // case, so Arc fails where arc is listed. A background named custom needs a value, so the bare
  // string is refused as a unit variant.
  const NestedCase cases[] = {
      {text +
           R"("runs": [{"len": 1, "style": ["", "", null, 400, false, 12, {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, 0,
           null, 0, 1, 1, false, false, false, false, "Metrics", 0, "Normal", true, false, [],
           [], null, null, 1]}]})",
       "invalid length 26, expected 25 elements in sequence"},
      {text + R"("runs": [{"len": 1, "style": {"weight": 400.0}}]})",
       "invalid type: floating point `400.0`, expected u16"},
      {text + R"("runs": [{"len": 1, "style": {"caps": {"AllCaps": 1}}}]})",
       "invalid type: integer `1`, expected unit"},
      {text + R"("runs": [{"len": 1}]})", "missing field `style`"},
      {text + R"("runs": [[1]]})", "invalid length 1, expected struct TextRun with 2 elements"},
      {text + R"("paragraphs": [[1]]})",
       "invalid length 1, expected struct ParagraphRun with 2 elements"},
      {smart + R"("warp": ["arc"]})", "invalid length 5, expected struct Warp with 7 elements"},
      {smart + R"("warp": {"style": "arc", "bounds": [0, 0, 1, 1, 1]}})",
       "invalid length 5, expected 4 elements in sequence"},
      {smart + R"("warp": {"style": "Arc", "bounds": [0, 0, 1, 1]}})",
       "unknown variant `Arc`, expected one of `none`, `custom`, `arc`, `arcLower`, `arcUpper`, "
       "`arch`, `bulge`, `shellLower`, `shellUpper`, `flag`, `wave`, `fish`, `rise`, `fisheye`, "
       "`inflate`, `squeeze`, `twist`"},
      {smart + R"("filter_mask": [)" + std::string(format_test::kTestSurfaceText) + R"(, true]})",
       "invalid length 2, expected struct MaskM with 5 elements"},
      {smart + R"("smart_filters": [{"command": "x", "params": null, "blend": "Normal",
          "opacity": 1}]})",
       "missing field `visible`"},
      {R"({"kind": "group", "children": [], "expanded": false, "artboard": [)" + rect +
           R"(, "white", "", 1]})",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"kind": "group", "children": [], "expanded": false, "artboard": [)" + rect + "]}",
       "invalid length 1, expected struct Artboard with 3 elements"},
      {R"({"kind": "group", "children": [], "expanded": false, "artboard": {"rect": )" + rect +
           R"(, "background": "custom"}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"kind": "shape", "stroke": [1, {"Solid": {"mode": "Rgb", "c": [0, 0, 0, 0],
          "alpha": 1}}, 1, "Center", "Butt", "Miter", 1, [], 0, 0]})",
       "invalid length 10, expected 9 elements in sequence"},
      {R"({"kind": "shape", "stroke": {"cap": "Triangle"}})",
       "unknown variant `Triangle`, expected one of `Butt`, `Round`, `Square`"},
      {R"({"kind": "shape", "stroke": {"dashes": 4}})", "invalid type: integer `4`, expected a "
                                                        "sequence"},
  };
  // Printing the content on failure tells apart rows that expect similar texts.
  for (const auto &c : cases)
    EXPECT_THAT(format::read_record<format::ContentM>(json::parse(c.content)),
                HasErrorText(c.error))
        << c.content;
}

// A matcher returns the position of the key, and for an unknown key the number of keys in its
// table, so callers must test for that value before using the result as an index. The last
// character style key is at 24 and an unknown one gives 25. Matching is exact: a different case, a
// trailing space or an extra character all count as unknown, as the Hue, hue and hue2 rows show.
TEST(FormatNestedRecords, KeyTables) {
  EXPECT_EQ(format::match_char_style_key("font_family"), 0u);
  EXPECT_EQ(format::match_char_style_key("style_sheet"), 24u);
  EXPECT_EQ(format::match_char_style_key("outline"), 25u);
  EXPECT_EQ(format::match_warp_key("hDistort"), 2u);
  EXPECT_EQ(format::match_warp_key("mesh"), 6u);
  EXPECT_EQ(format::match_warp_key("hdistort"), 7u);
  EXPECT_EQ(format::match_shape_content_key("stroke"), 4u);
  EXPECT_EQ(format::match_shape_content_key("Stroke"), 6u);
  EXPECT_EQ(format::match_shape_content_key("strokes"), 6u);
  EXPECT_EQ(format::match_color_lookup_key("dither"), 4u);
  EXPECT_EQ(format::match_hue_saturation_key("lightness"), 2u);
  EXPECT_EQ(format::match_hue_saturation_key("Hue"), 5u);
  EXPECT_EQ(format::match_hue_saturation_key("hue "), 5u);
  EXPECT_EQ(format::match_hue_saturation_key("hue2"), 5u);
  EXPECT_EQ(format::match_color_balance_key("preserve_luminosity"), 3u);
  EXPECT_EQ(format::match_color_balance_key("shadow"), 4u);
  // This matcher differs from the key tables: an unknown name is an error listing the accepted
  // names, not a position past the end. Variance is the last of eleven names, hence 10.
  EXPECT_THAT(format::match_stack_mode_name("Variance"), HasValue(10u));
  EXPECT_THAT(format::match_stack_mode_name("median"),
              HasErrorText("unknown variant `median`, expected one of `Entropy`, `Kurtosis`, "
                           "`Maximum`, `Mean`, `Median`, `Minimum`, `Range`, `Skewness`, "
                           "`StandardDeviation`, `Summation`, `Variance`"));
}

} // namespace
