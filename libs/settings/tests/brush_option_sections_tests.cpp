// The option sections inside a brush (shape dynamics, scattering, colour dynamics, pose, texture,
// dual brush, transfer, smoothing, mixer, section locks): their defaults, arrays that stop early,
// case-sensitive keys, numbers kept unclamped, and the refusals from a parsed value and from
// JSON text.

#include "settings/brush_settings.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
using settings::deserialize_brush_settings;
using settings::deserialize_brush_settings_stream;
using testing_support::HasErrorText;

// The `section` of a brush whose only key is `section`, read from a parsed value.
json brush_section_of(const char *section, const char *value) {
  // The value is pasted in as raw JSON, so callers pass strings with their own quotes.
  const json given = json::parse(std::string(R"({")") + section + R"(": )" + value + "}");
  auto read = deserialize_brush_settings(given);
  // EXPECT rather than ASSERT, because ASSERT can return only from a void function. After a failed
  // read the caller gets a null value, and the error text is already in the log.
  EXPECT_TRUE(read) << value << ": " << (read ? "" : read.error().text);
  return read ? (*read)[section] : json();
}

// Builds a JSON array of count true values, such as "[true,true]" for 2, so tests can fill the
// lock section exactly or overrun it by one.
std::string all_locks(int count) {
  std::string array = "[";
  // The comma goes before each element but the first, which leaves no trailing comma for the
  // parser to refuse.
  for (int i = 0; i < count; ++i)
    array += i == 0 ? "true" : ",true";
  return array + "]";
}

// Compares whole sections, so a changed default shows up even in a field that the input does not
// mention.
TEST(BrushOptionSections, DefaultsAndShortArrays) {
  // The default dynamic is taken from a read rather than spelled out, since the point below is
  // that the four transfer dynamics agree with it.
  const json dynamic_default = brush_section_of("transfer", "{}")["opacity"];
  struct SectionCase {
    const char *section;
    const char *value;
    const char *expected;
  };
  // An array fills fields from the front and leaves the rest at their defaults: "[1, 0.25]" sets
  // wet and load, and mix stays 0.5. Keys in the wrong case count as unknown, so "Flow": 0 leaves
  // flow at 1.0. Amount 2 and wet 80 come back as given.
  const SectionCase cases[] = {
      {"smoothing", "{}",
       R"({"enabled": true, "amount": 0.0, "pulledString": false, "catchUp": true,
           "catchUpOnEnd": true, "adjustForZoom": true})"},
      {"smoothing", "[false]",
       R"({"enabled": false, "amount": 0.0, "pulledString": false, "catchUp": true,
           "catchUpOnEnd": true, "adjustForZoom": true})"},
      {"smoothing", R"({"amount": 2})",
       R"({"enabled": true, "amount": 2.0, "pulledString": false, "catchUp": true,
           "catchUpOnEnd": true, "adjustForZoom": true})"},
      {"mixer", "{}",
       R"({"wet": 0.5, "load": 0.5, "mix": 0.5, "flow": 1.0, "sampleAllLayers": false})"},
      {"mixer", "[1, 0.25]",
       R"({"wet": 1.0, "load": 0.25, "mix": 0.5, "flow": 1.0, "sampleAllLayers": false})"},
      {"mixer", R"({"Flow": 0, "wet": 80})",
       R"({"wet": 80.0, "load": 0.5, "mix": 0.5, "flow": 1.0, "sampleAllLayers": false})"},
      {"locks", "[false, true]",
       R"({"shapeDynamics": false, "scattering": true, "texture": false, "dualBrush": false,
           "colorDynamics": false, "transfer": false, "pose": false, "noise": false,
           "wetEdges": false, "buildUp": false, "smoothing": false, "protectTexture": false})"},
      {"locks", R"({"texture": true, "Transfer": true})",
       R"({"shapeDynamics": false, "scattering": false, "texture": true, "dualBrush": false,
           "colorDynamics": false, "transfer": false, "pose": false, "noise": false,
           "wetEdges": false, "buildUp": false, "smoothing": false, "protectTexture": false})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(brush_section_of(c.section, c.value), json::parse(c.expected))
        << c.section << " " << c.value;

  // Switching the section on must not disturb the dynamics inside it.
  const json on = brush_section_of("transfer", R"({"enabled": true})");
  EXPECT_EQ(on["enabled"], true);
  for (const char *key : {"opacity", "flow", "wetness", "mix"})
    EXPECT_EQ(on[key], dynamic_default) << key;
  // An empty array and an empty object both mean that nothing was given.
  EXPECT_EQ(brush_section_of("locks", "[]"), brush_section_of("locks", "{}"));
  // Twelve elements are the exact fit for the locks section, the limit that the refusal test
  // exceeds with thirteen.
  const json every_lock = brush_section_of("locks", all_locks(12).c_str());
  for (const auto &[key, flag] : every_lock.items())
    EXPECT_EQ(flag, true) << key;
}

// Runs faults through both readers. A parsed value has lost its positions, so those errors carry
// the bare message, while errors from text end with a line and column.
TEST(BrushOptionSections, RefuseWithTheReadersText) {
  // One element more than the section has fields. It is used in both tables to show that the two
  // readers word this fault differently.
  const std::string thirteen_locks = R"({"locks": )" + all_locks(13) + "}";
  // A null is refused for a section, a number or a flag: leaving the key out is the way to ask for
  // the default.
  const std::pair<std::string, const char *> parsed[] = {
      {R"({"transfer": {"opacity": null}})", "invalid type: null, expected struct Dynamic"},
      {R"({"transfer": 5})", "invalid type: integer `5`, expected struct Transfer"},
      {R"({"smoothing": {"amount": "0.5"}})", "invalid type: string \"0.5\", expected f32"},
      {R"({"smoothing": [true, 0, false, true, true, true, true]})",
       "invalid length 7, expected fewer elements in array"},
      {R"({"smoothing": "on"})", "invalid type: string \"on\", expected struct Smoothing"},
      {R"({"mixer": {"sampleAllLayers": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"mixer": null})", "invalid type: null, expected struct MixerSettings"},
      {R"({"locks": {"noise": null}})", "invalid type: null, expected a boolean"},
      {R"({"locks": true})", "invalid type: boolean `true`, expected struct SectionLocks"},
      {thirteen_locks, "invalid length 13, expected fewer elements in array"},
  };
  for (const auto &[input, error] : parsed)
    EXPECT_THAT(deserialize_brush_settings(json::parse(input)), HasErrorText(error)) << input;

  // The column is where the reader stopped. For the thirteen locks the twelfth value ends at
  // column 70 and the comma is at 71, so the thirteenth starts at 72. A repeated key is reported
  // at its closing quote, column 23 for the second "wet". The trailing comma is reported at the
  // bracket after it, column 16.
  const std::pair<std::string, const char *> texts[] = {
      {thirteen_locks, "trailing characters at line 1 column 72"},
      {R"({"locks":[true,],"size":1})", "trailing comma at line 1 column 16"},
      {R"({"mixer":{"wet":1,"wet":0}})", "duplicate field `wet` at line 1 column 23"},
      {R"({"smoothing":[true,0,false,true,true,true,true]})",
       "trailing characters at line 1 column 43"},
  };
  for (const auto &[input, error] : texts)
    EXPECT_THAT(deserialize_brush_settings_stream(input), HasErrorText(error)) << input;
}

// Checks chosen fields rather than whole sections, so each row can stay on the rule it is about.
TEST(BrushOptionSections, DynamicsTextureAndDualBrushKeepWhatTheyAreGiven) {
  struct KeptCase {
    const char *section;
    const char *value;
    const char *kept; // the fields the read section holds (a subset of its keys)
  };
  // The rows cover four rules. Numbers outside the usual range are kept, such as a minimum of -1
  // or a count of 0, and fadeSteps may reach 4294967295, the largest u32. A named choice may also
  // be an object with a null value, so {"fade": null} reads as "fade". A partly given dynamic
  // keeps defaults for its other fields. Unknown or wrongly cased keys, such as "opacity" in
  // texture or "FadeSteps", change nothing.
  const KeptCase cases[] = {
      {"shapeDynamics", R"({"enabled": true, "size": {"control": "penPressure", "minimum": 0.25}})",
       R"({"enabled": true, "tiltScale": 0.0, "size": {"jitter": 0.0, "control": "penPressure",
           "fadeSteps": 25, "minimum": 0.25, "curve": [[0.0, 0.0], [1.0, 1.0]]}})"},
      {"shapeDynamics", R"([true, {"jitter": 0.5}])", R"({"enabled": true, "flipXJitter": false})"},
      {"shapeDynamics", R"({"tiltScale": 5, "size": {"curve": [[0, 0.5], [1, 1]]}})",
       R"({"tiltScale": 5.0})"},
      {"shapeDynamics",
       R"({"angle": {"fadeSteps": 0, "jitter": 2, "minimum": -1, "FadeSteps": 3}})",
       R"({"angle": {"jitter": 2.0, "control": "off", "fadeSteps": 0, "minimum": -1.0,
           "curve": [[0.0, 0.0], [1.0, 1.0]]}})"},
      {"shapeDynamics", R"({"roundness": {"fadeSteps": 4294967295, "control": {"fade": null}}})",
       R"({"roundness": {"jitter": 0.0, "control": "fade", "fadeSteps": 4294967295, "minimum": 0.0,
           "curve": [[0.0, 0.0], [1.0, 1.0]]}})"},
      {"scattering", R"([true, {"jitter": 2}, true, 4])",
       R"({"enabled": true, "bothAxes": true, "count": 4})"},
      {"scattering", R"({"count": 0, "BothAxes": true})", R"({"count": 0, "bothAxes": false})"},
      {"colorDynamics", "[true]", R"({"enabled": true, "perTip": true})"},
      {"colorDynamics", "[true, false]", R"({"enabled": true, "perTip": false})"},
      {"colorDynamics", R"({"perTip": false, "purity": -2, "hueJitter": 3, "PerTip": true})",
       R"({"enabled": false, "perTip": false, "purity": -2.0, "hueJitter": 3.0})"},
      {"pose", "[true, 30, -15]",
       R"({"enabled": true, "tiltX": 30.0, "tiltY": -15.0, "rotation": 0.0, "pressure": 1.0,
           "overrideTilt": false, "overrideRotation": false, "overridePressure": false})"},
      {"pose", R"({"rotation": 400, "Pressure": 0.5})", R"({"rotation": 400.0, "pressure": 1.0})"},
      {"texture", "[true]",
       R"({"enabled": true, "scale": 1.0, "depth": 1.0, "mode": "multiply",
           "pattern": {"procedural": {"style": "paper", "size": 128, "seed": 1}}})"},
      {"texture", R"({"mode": {"overlay": null}, "scale": 2, "opacity": 5})",
       R"({"mode": "overlay", "scale": 2.0})"},
      {"dualBrush", R"([true, "darken"])",
       R"({"enabled": true, "mode": "darken", "tip": "round", "size": 20.0, "hardness": 1.0,
           "roundness": 1.0, "spacing": 0.25, "count": 1})"},
      {"dualBrush", R"({"tip": {"round": null}, "size": 1e9, "count": 100, "mode": "height"})",
       R"({"tip": "round", "size": 1e9, "count": 100, "mode": "height"})"},
  };
  for (const auto &c : cases) {
    const json section = brush_section_of(c.section, c.value);
    const json kept = json::parse(c.kept);
    // Walks the expected keys, not those of the section, so fields that a row leaves out are not
    // checked.
    for (const auto &[key, value] : kept.items())
      EXPECT_EQ(section[key], value) << c.section << " " << c.value << " at " << key;
  }
  // Only text can carry a procedural pattern as an array: a parsed value needs its object.
  const char *const array_pattern = R"({"texture":{"pattern":{"procedural":["dots",256,7]}}})";
  const auto from_text = deserialize_brush_settings_stream(array_pattern);
  // ASSERT stops the test here, because the next check dereferences the result.
  ASSERT_TRUE(from_text) << from_text.error().text;
  // The array elements map to style, size and seed in that order.
  EXPECT_EQ((*from_text)["texture"]["pattern"],
            json::parse(R"({"procedural": {"style": "dots", "size": 256, "seed": 7}})"));
  // The same input, parsed first, must fail, which pins the difference between the two readers.
  EXPECT_THAT(deserialize_brush_settings(json::parse(array_pattern)),
              HasErrorText("invalid type: sequence, expected struct variant"));
}

// Covers wrong types, numbers outside u32, unknown names and arrays that are one element too long
// for their section.
TEST(BrushOptionSections, DynamicsTextureAndDualBrushRefusals) {
  // For u32 fields, -1 and 4294967296 are the first integers beyond each end of the range and give
  // "invalid value", whereas 2.0 is an "invalid type" even though it is whole. A choice given as
  // an object needs exactly one key, and for a plain name such as "overlay" or "round" the value
  // must be null. "procedural" is the opposite case: it carries data, so the bare string is
  // refused. An unknown name is answered with the accepted ones in order, so adding a choice
  // changes these texts.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"shapeDynamics": [true, {}, 0, {}, {}, false, false, false, 1]})",
       "invalid length 9, expected fewer elements in array"},
      {R"({"shapeDynamics": {"flipXJitter": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"shapeDynamics": {"tiltScale": "1"}})", "invalid type: string \"1\", expected f32"},
      {R"({"shapeDynamics": {"size": {"control": "Pen"}}})",
       "unknown variant `Pen`, expected one of `off`, `fade`, `penPressure`, `penTilt`, "
       "`stylusWheel`, `rotation`, `initialDirection`, `direction`"},
      {R"({"shapeDynamics": {"size": {"control": {}}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"shapeDynamics": {"angle": {"fadeSteps": -1}}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"shapeDynamics": {"angle": {"fadeSteps": 4294967296}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"shapeDynamics": {"angle": {"curve": [[0], [1, 1]]}}})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"scattering": {"count": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"scattering": {"count": 2.0}})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"scattering": [true, {}, false, 1, {}, 1]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"colorDynamics": {"purity": null}})", "invalid type: null, expected f32"},
      {R"({"pose": {"overrideTilt": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"pose": [true, 0, 0, 0, 1, false, false, false, true]})",
       "invalid length 9, expected fewer elements in array"},
      {R"({"texture": [true, "x", false, 1, 0, 0, false, "multiply", 1, {}, 1]})",
       "invalid length 11, expected fewer elements in array"},
      {R"({"texture": {"pattern": {"procedural": {"size": 64}}}})", "missing field `style`"},
      {R"({"texture": {"pattern": {"procedural": {"style": "dots", "size": 64.0, "seed": 1}}}})",
       "invalid type: floating point `64.0`, expected u32"},
      {R"({"texture": {"pattern": "procedural"}})",
       "invalid type: unit variant, expected struct variant"},
      {R"({"texture": {"pattern": {"Procedural": {}}}})",
       "unknown variant `Procedural`, expected one of `procedural`, `tile`, `stored`"},
      {R"({"texture": {"mode": {"overlay": 1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"texture": {"scale": null}})", "invalid type: null, expected f32"},
      {R"({"dualBrush": {"tip": {"round": {}}}})", "invalid type: map, expected unit"},
      {R"({"dualBrush": {"tip": "Round"}})",
       "unknown variant `Round`, expected one of `round`, `sampled`, `stored`"},
      {R"({"dualBrush": {"count": 2.0}})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"dualBrush": {"count": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"dualBrush": {"mode": "Multiply"}})",
       "unknown variant `Multiply`, expected one of `multiply`, `subtract`, `darken`, "
       "`overlay`, `colorDodge`, `colorBurn`, `linearBurn`, `hardMix`, `linearHeight`, "
       "`height`"},
      {R"({"dualBrush": [true, "multiply", "round", 20, 1, 1, 0, 0.25, 0, false, 1, false, 1]})",
       "invalid length 13, expected fewer elements in array"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_brush_settings(json::parse(input)), HasErrorText(error)) << input;
  // Column 29 is the closing quote of the second "scale" key.
  EXPECT_THAT(deserialize_brush_settings_stream(R"({"texture":{"scale":1,"scale":2}})"),
              HasErrorText("duplicate field `scale` at line 1 column 29"));
  EXPECT_THAT(deserialize_brush_settings_stream(R"({"shapeDynamics":{"size":{"control":"fade",
      "control":"off"}}})"),
              HasErrorText("duplicate field `control` at line 2 column 15"));
}

} // namespace
