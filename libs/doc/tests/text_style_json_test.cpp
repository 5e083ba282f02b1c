#include "doc/text_style_json.hpp"

#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

doc::CharStyle read_char(const char *text) {
  return doc::char_style_from_json(json::parse(text)).value();
}

TEST(CharStyleJson, EmptyObjectIsTheDefaultAndWritesEveryKeyButStyleSheet) {
  EXPECT_EQ(read_char("{}"), doc::CharStyle{});
  const json j = doc::char_style_to_json(doc::CharStyle{});
  EXPECT_EQ(j.size(), 24u);
  EXPECT_FALSE(j.contains("style_sheet"));
  EXPECT_EQ(j["ligatures"], true);
  EXPECT_EQ(j["weight"], 400);
  EXPECT_TRUE(j["weight"].is_number_unsigned());
  EXPECT_EQ(j["size_pt"], 12.0);
  EXPECT_TRUE(j["postscript_name"].is_null());
  EXPECT_TRUE(j["leading_pt"].is_null());
  EXPECT_TRUE(j["language"].is_null());
  EXPECT_EQ(j["color"], json::parse(R"({"alpha":1.0,"c":[0.0,0.0,0.0,0.0],"mode":"Rgb"})"));
  EXPECT_EQ(j["kerning"], "Metrics");
  EXPECT_EQ(j["caps"], "Normal");
  // Keys come out in ascending byte order.
  EXPECT_EQ(j.begin().key(), "baseline_shift_pt");
}

TEST(CharStyleJson, RoundTripsEveryField) {
  doc::CharStyle s;
  s.font_family = "Inter";
  s.font_style = "Bold Italic";
  s.postscript_name = "Inter-BoldItalic";
  s.weight = 700;
  s.italic = true;
  s.size_pt = 36.5f;
  s.color = {color::ColorMode::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 0.5f};
  s.tracking = -20;
  s.leading_pt = 40;
  s.baseline_shift_pt = 2;
  s.horizontal_scale = 1.1f;
  s.vertical_scale = 0.9f;
  s.underline = s.strikethrough = s.faux_bold = s.faux_italic = true;
  s.kerning = doc::KerningMode::Optical;
  s.kern = 15;
  s.caps = doc::CapsMode::SmallCaps;
  s.ligatures = false;
  s.discretionary_ligatures = true;
  s.features = {{"ss01", 1}, {"salt", 3}};
  s.variations = {{"wght", 650.5f}};
  s.language = "de";
  s.style_sheet = 7;
  const json j = doc::char_style_to_json(s);
  EXPECT_EQ(j["style_sheet"], 7);
  EXPECT_EQ(j["size_pt"].dump(), "36.5");
  EXPECT_THAT(doc::char_style_from_json(j), HasValue(s));
  EXPECT_THAT(doc::char_style_from_json(json::parse(j.dump())), HasValue(s));
}

TEST(CharStyleJson, FloatsAreWrittenAsTheirDoubleValue) {
  doc::CharStyle s;
  s.tracking = 0.1f;
  EXPECT_EQ(doc::char_style_to_json(s)["tracking"].dump(), "0.10000000149011612");
}

TEST(CharStyleJson, LeadingNullAndMissingAreAuto) {
  EXPECT_EQ(read_char(R"({"leading_pt": null})").leading_pt, std::nullopt);
  EXPECT_EQ(read_char("{}").leading_pt, std::nullopt);
  EXPECT_EQ(read_char(R"({"leading_pt": 14})").leading_pt, 14.0f);
  EXPECT_EQ(read_char(R"({"size_pt": 36})").size_pt, 36.0f);
  EXPECT_EQ(read_char(R"({"bold": true, "kerning": {"Off": null}})").kerning,
            doc::KerningMode::Off);
}

struct Refusal {
  const char *input;
  const char *message;
};
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.input; }

class CharStyleRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CharStyleRefusal, FailsWith) {
  EXPECT_THAT(doc::char_style_from_json(json::parse(GetParam().input)),
              HasErrorText(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharStyleRefusal,
    testing::Values(
        Refusal{R"({"weight": 400.5})", "invalid type: floating point `400.5`, expected u16"},
        Refusal{R"({"weight": 400.0})", "invalid type: floating point `400.0`, expected u16"},
        Refusal{R"({"weight": 70000})", "invalid value: integer `70000`, expected u16"},
        Refusal{R"({"weight": -1})", "invalid value: integer `-1`, expected u16"},
        Refusal{R"({"style_sheet": 4294967296})",
                "invalid value: integer `4294967296`, expected u32"},
        Refusal{R"({"kerning": "metrics"})",
                "unknown variant `metrics`, expected `Metrics`, `Optical`, `Off`"},
        Refusal{R"({"kerning": {"Off": 1}})", "invalid type: map, expected a variant name"},
        Refusal{R"({"kerning": {"Off": null, "Metrics": null}})",
                "invalid type: map, expected a variant name"},
        Refusal{R"({"color": {"mode": "Rgb", "c": [1, 0, 0], "alpha": 1}})",
                "invalid length 3, expected an array of length 4"},
        Refusal{R"({"color": {"mode": "Rgb", "c": [1, 0, 0, 0, 0], "alpha": 1}})",
                "invalid length 5, expected fewer elements in array"},
        Refusal{R"({"color": {"mode": "Rgb", "c": [1, 0, null, 0], "alpha": 1}})",
                "invalid type: null, expected f32"},
        Refusal{R"({"color": {"mode": "Rgb", "c": [1, 0, 0, 0]}})", "missing field `alpha`"},
        Refusal{R"({"color": {"mode": "rgb", "c": [1, 0, 0, 0], "alpha": 1}})",
                "unknown variant `rgb`, expected `Bitmap`, `Grayscale`, `Indexed`, `Rgb`, "
                "`Cmyk`, `Lab`, `Multichannel`, `Duotone`"},
        Refusal{R"({"color": ["Rgb", [1, 0, 0, 0]]})",
                "invalid length 2, expected struct Color with 3 elements"},
        Refusal{R"({"color": ["Rgb", [1, 0, 0, 0], 1, 2]})",
                "invalid length 4, expected fewer elements in array"},
        Refusal{R"({"color": "red"})", "invalid type: string \"red\", expected struct Color"},
        Refusal{R"({"size_pt": null})", "invalid type: null, expected f32"},
        Refusal{R"({"size_pt": "12"})", "invalid type: string \"12\", expected f32"},
        Refusal{R"({"italic": 1})", "invalid type: integer `1`, expected a boolean"},
        Refusal{R"({"font_family": 3})", "invalid type: integer `3`, expected a string"},
        Refusal{R"({"features": {}})", "invalid type: map, expected a sequence"},
        Refusal{R"({"features": [{"tag": "liga"}]})", "missing field `value`"},
        Refusal{R"({"features": [["liga"]]})",
                "invalid length 1, expected struct FontFeature with 2 elements"},
        Refusal{R"({"variations": [{"value": 1}]})", "missing field `axis`"},
        Refusal{R"({"variations": [["wght"]]})",
                "invalid length 1, expected struct FontVariation with 2 elements"},
        Refusal{R"("Inter")", "invalid type: string \"Inter\", expected struct CharStyle"}));

TEST(CharStyleJson, ReadsPositionalArrays) {
  const auto s = read_char(R"(["Inter", "Bold", null, 700])");
  EXPECT_EQ(s.font_family, "Inter");
  EXPECT_EQ(s.font_style, "Bold");
  EXPECT_EQ(s.weight, 700);
  EXPECT_EQ(s.size_pt, 12.0f); // the rest keep their defaults
  json long_array = json::array();
  for (int i = 0; i < 26; ++i)
    long_array.push_back(nullptr);
  // A long array is refused (after the values it does hold are checked).
  EXPECT_FALSE(doc::char_style_from_json(long_array).has_value());
  const auto feature =
      read_char(R"({"features": [["liga", 0]], "color": ["Lab", [1, 0.5, 0.5, 0], 1]})");
  EXPECT_EQ(feature.features, (std::vector<doc::FontFeature>{{"liga", 0}}));
  EXPECT_EQ(feature.color.mode, color::ColorMode::Lab);
}

TEST(CharStyleJson, NumbersBeyondTheFloatRangeReadAsInfinities) {
  EXPECT_EQ(read_char(R"({"size_pt": 1e300})").size_pt, std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_char(R"({"kern": -1e300})").kern, -std::numeric_limits<float>::infinity());
}

TEST(CharStyleJson, NonFiniteValuesAreWrittenAsNullAndDoNotReadBack) {
  doc::CharStyle s;
  s.size_pt = std::numeric_limits<float>::quiet_NaN();
  s.color.c[3] = std::numeric_limits<float>::infinity();
  const json j = doc::char_style_to_json(s);
  EXPECT_TRUE(j["size_pt"].is_null());
  EXPECT_TRUE(j["color"]["c"][3].is_null());
  EXPECT_THAT(doc::char_style_from_json(j), HasErrorText("invalid type: null, expected f32"));
}

TEST(ParagraphStyleJson, DefaultsAndStyleSheet) {
  const auto p = doc::paragraph_style_from_json(json::parse(R"({"align": "Center"})"));
  ASSERT_THAT(p, HasValue());
  EXPECT_EQ(p->align, doc::TextAlign::Center);
  EXPECT_EQ(p->auto_leading, 1.2f);
  doc::ParagraphStyle expected;
  expected.align = doc::TextAlign::Center;
  EXPECT_EQ(*p, expected);

  doc::ParagraphStyle s;
  json j = doc::paragraph_style_to_json(s);
  EXPECT_EQ(j.size(), 9u);
  EXPECT_FALSE(j.contains("style_sheet"));
  EXPECT_EQ(j["auto_leading"].dump(), "1.2000000476837158");
  EXPECT_EQ(j["direction"], "Auto");
  s.style_sheet = 0;
  j = doc::paragraph_style_to_json(s);
  EXPECT_EQ(j["style_sheet"], 0);
  EXPECT_THAT(doc::paragraph_style_from_json(j), HasValue(s));
}

TEST(ParagraphStyleJson, RefusesWrongForms) {
  EXPECT_THAT(doc::paragraph_style_from_json(json::parse(R"({"align": "left"})")),
              HasErrorText("unknown variant `left`, expected `Left`, `Center`, `Right`, "
                           "`JustifyLeft`, `JustifyCenter`, `JustifyRight`, `JustifyAll`"));
  EXPECT_THAT(doc::paragraph_style_from_json(json::parse("[1,2,3,4,5,6,7,8,9,10,11]")),
              HasErrorText("invalid type: integer `1`, expected a variant name"));
  EXPECT_THAT(
      doc::paragraph_style_from_json(json::parse(R"(["Left",0,0,0,0,0,1.2,"Auto",false,null,1])")),
      HasErrorText("invalid length 11, expected fewer elements in array"));
  EXPECT_THAT(doc::paragraph_style_from_json(json(5)),
              HasErrorText("invalid type: integer `5`, expected struct ParagraphStyle"));
}

TEST(ColorJson, ReadsObjectAndArrayForms) {
  const doc::Color red{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  EXPECT_THAT(doc::color_from_json(json::parse(R"({"mode":"Rgb","c":[1,0,0,0],"alpha":1,"x":2})")),
              HasValue(red));
  EXPECT_THAT(doc::color_from_json(json::parse(R"(["Rgb",[1,0,0,0],1])")), HasValue(red));
  EXPECT_THAT(doc::color_from_json(json::parse(R"({"c":[1,0,0,0],"alpha":1})")),
              HasErrorText("missing field `mode`"));
  EXPECT_EQ(doc::color_to_json(red).dump(), R"({"alpha":1.0,"c":[1.0,0.0,0.0,0.0],"mode":"Rgb"})");
}

} // namespace
