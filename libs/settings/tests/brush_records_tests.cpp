// Grey tiles, brush tip references, gradient presets, paragraph styles and the quick-export
// texts: their forms, defaults, refusals and value -> JSON -> value.

#include "settings/brush_records.hpp"
#include "settings/effect_records.hpp"
#include "settings/paragraph_style.hpp"
#include "settings/preferences.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// The canonical form of a two-sample tile, used as the expected value and embedded in the brush
// tip cases below. The numeric form `[0, 1]` of the next test reads to exactly this text, so the
// first sample is 0 and the second is the full value. A change here must keep the sizes and the
// data in step.
const json kTile = json::parse(R"({"width": 2, "height": 1, "data": "AAD//w=="})");

// A tile can arrive as base64 text or as an array of numbers, and both must end as the same base64
// value. That lets later comparisons work on one form, whatever the input looked like.
TEST(TileRecords, BothDataFormsReadToOneTile) {
  EXPECT_EQ(read_value(gray_tile_type(), kTile), kTile);
  // Each input must come out equal to `kTile`. The second case shows clamping: -0.5 becomes 0 and
  // 2 becomes 1, while the unknown key `other` is skipped. The third gives the members by
  // position, as width, height and data, and has a space and a line break inside the base64 that
  // the reader has to skip.
  const char *same[] = {
      R"({"width": 2, "height": 1, "data": [0, 1]})",
      R"({"width": 2, "height": 1, "data": [-0.5, 2], "other": {}})", R"([2, 1, "AA D/\n/w=="])",
      R"({"width": 2, "height": 1, "data": "AAD//wA="})", // a fifth byte is ignored
  };
  // The input is streamed into the failure message because all the cases share one expectation and
  // could not be told apart otherwise.
  for (const char *input : same)
    EXPECT_EQ(read_value(gray_tile_type(), json::parse(input)), kTile) << input;
  // Pins how a middle value is stored. One sample takes two bytes, which is why the result is four
  // base64 characters with a single pad.
  EXPECT_EQ(read_value(gray_tile_type(), json::parse(R"({"width": 1, "height": 1,
      "data": [0.5]})")),
            json::parse(R"({"width": 1, "height": 1, "data": "AIA="})"));
  // The length of the data is checked after decoding. `AAD/` decodes to three bytes, which is one
  // whole two-byte sample, so a 2×1 tile is refused. A 0×0 tile is refused too, even though its
  // sample count agrees with its size. A width of `2.0` fails because a float is not taken as an
  // integer, even when it has no fraction.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"width": 2, "height": 1, "data": "AAD//w="})", "invalid base64 in tile data"},
      {R"({"width": 2, "height": 1, "data": "AAD/"})", "tile data has 1 samples, expected 2×1"},
      {R"({"width": 0, "height": 0, "data": ""})", "tile data has 0 samples, expected 0×0"},
      {R"({"width": 2, "height": 1, "data": [0, "x"]})",
       "data did not match any variant of untagged enum DataIn"},
      {R"({"width": 2, "height": 1, "data": null})",
       "data did not match any variant of untagged enum DataIn"},
      {R"({"width": 2.0, "height": 1, "data": "AAD//w=="})",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"height": 1, "data": "AAD//w=="})", "missing field `width`"},
      {R"([2, 1])", "invalid length 2, expected struct GrayTileIn with 3 elements"},
      {"null", "invalid type: null, expected struct GrayTileIn"},
  };
  // The texts are compared as well as the failure, so rewording a reader message breaks these
  // cases.
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(read_value(gray_tile_type(), json::parse(input)), HasErrorText(error)) << input;
}

// A tip is a choice between variants: `round` carries nothing, while `sampled` and `stored` each
// carry a payload. The test covers the accepted spellings, then the ways in which name and payload
// can disagree.
TEST(TileRecords, BrushTipsAndStoredTiles) {
  EXPECT_EQ(read_value(brush_tip_type(), "round"), json("round"));
  // A variant without payload may also be written as a map with a null value, and it reads back to
  // the plain name. Code that compares tips therefore needs to handle just the text form.
  EXPECT_EQ(read_value(brush_tip_type(), json::parse(R"({"round": null})")), json("round"));
  const json sampled = {{"sampled", kTile}};
  EXPECT_EQ(read_value(brush_tip_type(), sampled), sampled);
  const json stored = {
      {"stored", {{"key", "tip-1"}, {"width", 64}, {"height", 64}, {"preview", kTile}}}};
  // The first read is kept as the reference, because the reader may bring the input into its own
  // form. The assertion must come before `*read`, since a failed read holds no value to
  // dereference.
  const auto read = read_value(brush_tip_type(), stored);
  ASSERT_TRUE(read);
  EXPECT_EQ(read_value(brush_tip_type(), write_value(brush_tip_type(), *read)), *read);
  // For `round` only null is accepted as payload, so even an empty map or a 0 is an error. The
  // opposite fault is a bare `sampled` or `stored` without its payload. Names are case-sensitive,
  // a tile error inside `sampled` comes through with its own text, and a map with two keys is
  // refused because it would name two variants.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"round": {}})", "invalid type: map, expected unit"},
      {R"({"round": 0})", "invalid type: integer `0`, expected unit"},
      {R"("sampled")", "invalid type: unit variant, expected newtype variant"},
      {R"("stored")", "invalid type: unit variant, expected newtype variant"},
      {R"("Round")", "unknown variant `Round`, expected one of `round`, `sampled`, `stored`"},
      {R"({"sampled": {"width": 2, "height": 1, "data": "A"}})", "invalid base64 in tile data"},
      {R"({"round": null, "sampled": 1})", "invalid value: map, expected map with a single key"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(read_value(brush_tip_type(), json::parse(input)), HasErrorText(error)) << input;
}

// Covers presets given by position and by name, what may be left out, and what happens to a number
// that JSON cannot hold.
TEST(GradientPresets, ReadBothFormsAndRoundTrip) {
  // Positional form with the name and stops but no third element. The missing `opacity` then
  // becomes an empty array instead of an error.
  const auto preset = read_value(gradient_preset_type(), json::parse(R"(["Black, White",
      [[0, "foreground"], [1, {"rgb": [1, 1, 1]}]]])"));
  ASSERT_TRUE(preset);
  EXPECT_EQ((*preset)["opacity"], json::array());
  EXPECT_EQ(read_value(gradient_preset_type(), write_value(gradient_preset_type(), *preset)),
            *preset);
  // Two spellings of the same stop are read and the results compared with each other, so the
  // stored form need not be spelled out here. The unknown key `x` must leave no trace in the
  // value.
  EXPECT_EQ(read_value(gradient_preset_type(), json::parse(R"({"name": "g", "stops":
      [[0, {"background": null}]], "x": 1})")),
            read_value(gradient_preset_type(), json::parse(R"({"name": "g", "stops":
      [[0, "background"]]})")));
  // Of the three members only the last may be missing: one element is too short because the stops
  // are required, and the next case shows that a fourth element is too many.
  EXPECT_THAT(read_value(gradient_preset_type(), json::parse(R"(["g"])")),
              HasErrorText("invalid length 1, expected struct GradientPreset with 3 elements"));
  EXPECT_THAT(read_value(gradient_preset_type(), json::parse(R"(["g", [], [], 1])")),
              HasErrorText("invalid length 4, expected fewer elements in array"));
  // JSON has no infinity, so the written position arrives at the reader as null and is refused as
  // a float. Such a preset can be written but not read back.
  json infinite = *preset;
  infinite["stops"][0][0] = std::numeric_limits<double>::infinity();
  EXPECT_THAT(read_value(gradient_preset_type(), write_value(gradient_preset_type(), infinite)),
              HasErrorText("invalid type: null, expected f32"));
}

// Every member has a default, so an empty object is a complete style, and input that names a few
// members changes just those.
TEST(ParagraphStyles, DefaultsFormsAndRefusals) {
  const auto defaults = deserialize_paragraph_style(json::object());
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["align"], "Left");
  // The default is a 32-bit float held in a JSON double. Comparing with the double literal 1.2
  // would fail, because widening `1.2f` gives a slightly different number.
  EXPECT_EQ((*defaults)["auto_leading"].get<double>(), static_cast<double>(1.2f));
  EXPECT_TRUE((*defaults)["style_sheet"].is_null());
  // `leading` is not a member name here, so it is skipped and the result equals the defaults.
  EXPECT_EQ(deserialize_paragraph_style(json::parse(R"({"leading": 2})")), defaults);
  // A positional style may stop early. The first element is the alignment, and the members after
  // it keep their defaults.
  const auto right = deserialize_paragraph_style(json::parse(R"(["Right"])"));
  ASSERT_TRUE(right);
  EXPECT_EQ((*right)["align"], "Right");
  const auto sheet = deserialize_paragraph_style(json::parse(R"({"style_sheet": 3,
      "space_after_pt": 6, "align": "Center"})"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(deserialize_paragraph_style(serialize_paragraph_style(*sheet)), *sheet);
  // The eleven-number array expects the length error although its first element, 1, is no
  // alignment name. The length therefore has to be reported ahead of faults in the elements.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"align": "center"})",
       "unknown variant `center`, expected one of `Left`, `Center`, `Right`, `JustifyLeft`, "
       "`JustifyCenter`, `JustifyRight`, `JustifyAll`"},
      {R"({"first_line_indent_pt": "12"})", "invalid type: string \"12\", expected f32"},
      {R"({"style_sheet": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"style_sheet": 3.0})", "invalid type: floating point `3.0`, expected u32"},
      {"[1,2,3,4,5,6,7,8,9,10,11]", "invalid length 11, expected fewer elements in array"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_paragraph_style(json::parse(input)), HasErrorText(error)) << input;
}

// These names end up in stored preferences, so changing one would make existing values unreadable
// or change their meaning.
TEST(QuickExportTexts, EachValueHasItsOwnText) {
  EXPECT_EQ(export_format_name(QuickExportFormat::Png), "png");
  EXPECT_EQ(export_format_name(QuickExportFormat::Jpg), "jpg");
  EXPECT_EQ(export_format_name(QuickExportFormat::Gif), "gif");
  EXPECT_EQ(export_format_name(QuickExportFormat::Webp), "webp");
  EXPECT_EQ(export_metadata_name(QuickExportMetadata::None), "none");
  EXPECT_EQ(export_metadata_name(QuickExportMetadata::Copyright), "copyright");
  EXPECT_EQ(export_metadata_name(QuickExportMetadata::All), "all");
  // Feeds the produced names to the preferences reader, so the two sides cannot drift apart. The
  // metadata name is covered by the read succeeding, the format name also by the comparison below.
  const auto section = deserialize_preferences_ref(
      json{{"export",
            {{"quickExportFormat", export_format_name(QuickExportFormat::Jpg)},
             {"metadata", export_metadata_name(QuickExportMetadata::All)}}}});
  ASSERT_TRUE(section);
  EXPECT_EQ((*section)["export"]["quickExportFormat"], "jpg");
}

} // namespace

namespace {

// Character styles follow the same pattern as paragraph styles, with two nested lists, features
// and variations, whose entries may each be positional or named.
TEST(CharStyles, DefaultsFormsAndRefusals) {
  using settings::deserialize_char_style;
  const auto defaults = deserialize_char_style(nlohmann::json::object());
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["weight"], 400);
  EXPECT_EQ((*defaults)["size_pt"], 12.0);
  EXPECT_EQ((*defaults)["color"]["alpha"], 1.0);
  EXPECT_TRUE((*defaults)["leading_pt"].is_null());
  EXPECT_EQ((*defaults)["kerning"], "Metrics");
  EXPECT_EQ((*defaults)["ligatures"], true);
  // The zeros matter: a `style_sheet` of 0 is a real value and must not be mistaken for an absent
  // one, whose default could otherwise take its place. The two features use different forms, and
  // the extra key `x` is skipped.
  const auto styled = deserialize_char_style(nlohmann::json::parse(
      R"({"weight": 700, "kerning": {"Optical": null}, "style_sheet": 0, "leading_pt": 0,
          "features": [["ss01", 1], {"tag": "liga", "value": 0, "x": 1}],
          "variations": [{"axis": "wght", "value": 650}]})"));
  ASSERT_TRUE(styled);
  EXPECT_EQ((*styled)["style_sheet"], 0);
  EXPECT_EQ((*styled)["features"][0], nlohmann::json::parse(R"({"tag": "ss01", "value": 1})"));
  EXPECT_EQ(deserialize_char_style(settings::write_value(settings::char_style_type(), *styled)),
            *styled);
  // 65535 is the largest value a 16-bit feature value can take; the refusals below include 65536,
  // one more.
  const auto axes = deserialize_char_style(nlohmann::json::parse(
      R"({"features": [["kern", 65535]], "variations": [["wdth", 87.5], {"axis": "wght",
          "value": 700}]})"));
  ASSERT_TRUE(axes);
  EXPECT_EQ((*axes)["features"][0]["value"], 65535);
  // The JSON library compares integers and floats by numeric value, so this checks the amounts and
  // the named form but not whether 700 was stored as a float.
  EXPECT_EQ((*axes)["variations"], nlohmann::json::parse(R"([{"axis": "wdth", "value": 87.5},
      {"axis": "wght", "value": 700.0}])"));
  // Six positional elements reach as far as `size_pt`, with the weight in fourth place. Reordering
  // the members would break input of this form.
  const auto six =
      deserialize_char_style(nlohmann::json::parse(R"(["Serif", "Bold", null, 700, true, 36])"));
  ASSERT_TRUE(six);
  EXPECT_EQ((*six)["size_pt"], 36.0);
  // Null is refused for `features`, so the default applies to a missing key and not to an explicit
  // null. Feature entries need both members in either form, and their values must be integers from
  // 0 to 65535, which rules out -1, 65536 and 1.0.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"weight": 70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"weight": 400.0})", "invalid type: floating point `400.0`, expected u16"},
      {R"({"size_pt": "36"})", "invalid type: string \"36\", expected f32"},
      {R"({"kerning": "optical"})",
       "unknown variant `optical`, expected one of `Metrics`, `Optical`, `Off`"},
      {R"({"kerning": {"Optical": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"features": [{"tag": "ss01"}]})", "missing field `value`"},
      {R"({"features": [["ss01"]]})",
       "invalid length 1, expected struct FontFeature with 2 elements"},
      {R"({"variations": [5]})", "invalid type: integer `5`, expected struct FontVariation"},
      {R"({"features": [{"tag": "liga", "value": 65536}]})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"features": [["liga", -1]]})", "invalid value: integer `-1`, expected u16"},
      {R"({"features": [["liga", 1.0]]})", "invalid type: floating point `1.0`, expected u16"},
      {R"({"features": [{"value": 1}]})", "missing field `tag`"},
      {R"({"features": null})", "invalid type: null, expected a sequence"},
      {R"({"variations": [{"axis": "wght"}]})", "missing field `value`"},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26]",
       "invalid length 26, expected fewer elements in array"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_char_style(nlohmann::json::parse(input)),
                testing_support::HasErrorText(error))
        << input;
}

} // namespace
