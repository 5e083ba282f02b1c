// Layer-effect records: all ten kinds in both body forms, their refusals, and value -> JSON ->
// value for each; the colour, gradient and gradient-preset stop values inside them.

#include "settings/effect_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// These fragments are kept as text, not parsed, so that fx() can paste them into larger inputs in
// place of $common, $color and $gradient.
const char *const kCommon = R"({"enabled": true, "blend": "Multiply", "opacity": 0.75})";
const char *const kColor = R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})";
// The stop's colour is in array form here, so tests that use this gradient also cover a positional
// colour nested in an object.
const char *const kGradient = R"({"stops": [[0, ["Rgb", [0, 0, 0, 0], 1]]],
    "opacity_stops": [[0, 1], [1, 0.5]], "style": "Radial", "angle": 90, "scale": 1,
    "reverse": false, "align": true, "offset": [0.25, 0]})";

// Fills the placeholders in and parses the result, so [$common, 3] becomes an array with the whole
// common block as its first element. Text that is not valid JSON makes the parse throw, which
// fails the test.
json fx(const std::string &text) {
  std::string filled = text;
  for (const auto &[name, value] : {std::pair{"$common", kCommon}, std::pair{"$color", kColor},
                                    std::pair{"$gradient", kGradient}})
    for (std::size_t at; (at = filled.find(name)) != std::string::npos;)
      filled.replace(at, std::string(name).size(), value);
  return json::parse(filled);
}

// Still holds placeholders, so it must go through fx() before it is parsed.
const char *const kShadowBody = R"({"common": $common, "color": $color, "angle": 120,
    "use_global_light": true, "distance": 5, "spread": 0, "size": 5, "contour": "Linear",
    "anti_alias": false, "noise": 0, "knocks_out": true})";

// Joins plain text, so effect_of("Satin", "[$common]") gives {"Satin": [$common]} with the
// placeholder left for fx() to fill.
std::string effect_of(const char *kind, const std::string &body) {
  return std::string(R"({")") + kind + R"(": )" + body + "}";
}

TEST(EffectRecords, EveryKindRoundTrips) {
  // One body for each effect kind. The order matters, because the checks after the loop pick
  // PatternOverlay as bodies[7] and BevelEmboss as bodies[9]. Stroke and BevelEmboss use the array
  // form, and the OuterGlow contour mixes one point given by position with one given by key.
  const std::string bodies[] = {
      effect_of("DropShadow", kShadowBody),
      effect_of("InnerShadow", kShadowBody),
      effect_of("OuterGlow", R"({"common": $common, "paint": {"Color": $color},
          "technique": "Precise", "spread": 1, "size": 2, "contour": {"Custom": {"name": "c",
          "points": [[0, 0], {"input": 1, "output": 0.5}]}}, "anti_alias": true, "range": 50,
          "jitter": 0, "noise": 0, "source": {"Edge": null}})"),
      effect_of("InnerGlow", R"({"common": $common, "paint": {"Gradient": $gradient},
          "technique": "Softer", "spread": 1, "size": 2, "contour": "Linear",
          "anti_alias": true, "range": 50, "jitter": 0, "noise": 0, "source": "Center"})"),
      effect_of("Stroke", R"([$common, 3, {"Inside": null},
          {"Pattern": {"name": "p", "id": "x1", "scale": 2}}])"),
      effect_of("ColorOverlay", R"({"common": $common, "color": $color})"),
      effect_of("GradientOverlay", R"({"common": $common, "gradient": $gradient,
          "dither": true})"),
      effect_of("PatternOverlay", R"({"common": $common, "name": "p", "id": "x", "scale": 1})"),
      effect_of("Satin", R"({"common": $common, "color": $color, "angle": 19, "distance": 11,
          "size": 14, "contour": "Linear", "anti_alias": true, "invert": true})"),
      effect_of("BevelEmboss", R"([true, "InnerBevel", "Smooth", 100, true, 5, 0, 120, 30,
          true, "Linear", $common, $color, $common, $color])"),
  };
  for (const std::string &body : bodies) {
    auto read = deserialize_effect(fx(body));
    ASSERT_TRUE(read) << body << ": " << read.error().text;
    // Compares the record with itself after a write and a read, so it does not matter which of the
    // accepted forms the input used.
    EXPECT_EQ(deserialize_effect(serialize_effect(*read)), *read) << body;
  }
  const auto overlay = deserialize_effect(fx(bodies[7]));
  // The overlay's text gives neither phase nor link, so these are the values used when they are
  // absent.
  EXPECT_EQ((*overlay)["PatternOverlay"]["phase"], json::parse("[0.0, 0.0]"));
  EXPECT_EQ((*overlay)["PatternOverlay"]["link"], true);
  const auto bevel = deserialize_effect(fx(bodies[9]));
  // The bevel array stops after 15 of its 17 positions. The last two are optional, and the contour
  // among them reads as null.
  EXPECT_TRUE((*bevel)["BevelEmboss"]["contour"].is_null());
  // The same shadow by key and by position must give one record; the array lists its values in the
  // order that kShadowBody does.
  EXPECT_EQ(deserialize_effect(fx(effect_of("DropShadow", kShadowBody))),
            deserialize_effect(fx(effect_of("DropShadow", R"([$common, $color, 120, true, 5, 0,
                5, "Linear", false, 0, true])"))));
}

TEST(EffectRecords, RefuseEachFaultWithTheReadersText) {
  // A fault in a member that is present is reported before members that are absent: the OuterGlow
  // rows name the bad contour or paint, although "common" is missing too. ColorOverlay takes an
  // object body only, while Stroke and DropShadow also take arrays. A bevel array may stop at 15
  // elements, but 14 is too short and 18 too long. Names of kinds, positions and blend modes are
  // case-sensitive.
  const std::pair<std::string, const char *> cases[] = {
      {R"("DropShadow")", "invalid type: unit variant, expected newtype variant"},
      {R"("ColorOverlay")", "invalid type: unit variant, expected struct variant"},
      {R"("dropShadow")",
       "unknown variant `dropShadow`, expected one of `DropShadow`, `InnerShadow`, `OuterGlow`, "
       "`InnerGlow`, `Stroke`, `ColorOverlay`, `GradientOverlay`, `PatternOverlay`, `Satin`, "
       "`BevelEmboss`"},
      {R"({"ColorOverlay": [$common, $color]})", "invalid type: sequence, expected struct variant"},
      {R"({"DropShadow": 1, "InnerShadow": 2})",
       "invalid value: map, expected map with a single key"},
      {R"(5)", "invalid type: integer `5`, expected string or map"},
      {R"({"Stroke": 5})", "invalid type: integer `5`, expected struct StrokeFx"},
      {R"({"PatternOverlay": {"common": $common, "name": "p", "scale": 1}})", "missing field `id`"},
      {R"({"BevelEmboss": [true, "InnerBevel", "Smooth", 100, true, 5, 0, 120, 30, true,
          "Linear", $common, $color, $common]})",
       "invalid length 14, expected struct Bevel with 17 elements"},
      {R"({"BevelEmboss": [true, "InnerBevel", "Smooth", 100, true, 5, 0, 120, 30, true,
          "Linear", $common, $color, $common, $color, null, null, 1]})",
       "invalid length 18, expected fewer elements in array"},
      {R"({"Stroke": [$common, 3, "outside", "Linear"]})",
       "unknown variant `outside`, expected one of `Outside`, `Inside`, `Center`"},
      {R"({"Satin": [{"enabled": 1, "blend": "Normal", "opacity": 1}]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"Satin": [{"enabled": true, "blend": "normal", "opacity": 1}]})",
       "unknown variant `normal`, expected one of `PassThrough`, `Normal`, `Dissolve`, `Darken`, "
       "`Multiply`, `ColorBurn`, `LinearBurn`, `DarkerColor`, `Lighten`, `Screen`, `ColorDodge`, "
       "`LinearDodge`, `LighterColor`, `Overlay`, `SoftLight`, `HardLight`, `VividLight`, "
       "`LinearLight`, `PinLight`, `HardMix`, `Difference`, `Exclusion`, `Subtract`, `Divide`, "
       "`Hue`, `Saturation`, `Color`, `Luminosity`, `Reflect`, `Glow`, `Negation`, `Xor`, "
       "`PaintNetColorBurn`, `PaintNetColorDodge`"},
      {R"({"Satin": [[true, "Normal"]]})",
       "invalid length 2, expected struct FxCommon with 3 elements"},
      {R"({"PatternOverlay": {"common": $common, "name": "p", "id": "x", "scale": 1,
          "phase": [1]}})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"OuterGlow": {"contour": {"Linear": false}}})",
       "invalid type: boolean `false`, expected unit"},
      {R"({"OuterGlow": {"contour": {"Custom": {"name": "c"}}}})", "missing field `points`"},
      {R"({"OuterGlow": {"contour": "linear"}})",
       "unknown variant `linear`, expected `Linear` or `Custom`"},
      {R"({"OuterGlow": {"paint": "Pattern"}})",
       "invalid type: unit variant, expected struct variant"},
      {R"({"OuterGlow": {"contour": {"Custom": {"name": "c", "points": [[0]]}}}})",
       "invalid length 1, expected struct CurvePoint with 2 elements"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_effect(fx(input)), HasErrorText(error)) << input;
}

TEST(EffectRecords, ColoursGradientsAndPresetStops) {
  // Missing fields are reported in the record's own order: {} names `mode`, and with mode and c
  // present the report moves on to `alpha`.
  const std::pair<const char *, const char *> colour_cases[] = {
      {R"({"mode": "Rgb", "c": [1, 0, 0], "alpha": 1})",
       "invalid length 3, expected an array of length 4"},
      {R"({"mode": "rgb", "c": [1, 0, 0, 0], "alpha": 1})",
       "unknown variant `rgb`, expected one of `Bitmap`, `Grayscale`, `Indexed`, `Rgb`, `Cmyk`, "
       "`Lab`, `Multichannel`, `Duotone`"},
      {R"({"mode": "Rgb", "c": [0, 0, 0, 0]})", "missing field `alpha`"},
      {R"({})", "missing field `mode`"},
  };
  for (const auto &[input, error] : colour_cases)
    EXPECT_THAT(read_value(color_type(), json::parse(input)), HasErrorText(error)) << input;
  EXPECT_EQ(read_value(color_type(), json::parse(R"(["Rgb", [1, 0, 0, 0], 1])")),
            read_value(color_type(), json::parse(kColor)));
  // Accepts a negative component, one above 1, an alpha of 2 and an unknown "name", with the mode
  // in its map form.
  EXPECT_TRUE(read_value(color_type(), json::parse(R"({"mode": {"Lab": null}, "c": [-1, 5, 0,
      0], "alpha": 2, "name": "x"})")));

  json gradient = json::parse(kGradient);
  // Offset stays out when "stops" is removed below. The refusal then names `stops`, the earlier of
  // the two missing fields.
  gradient.erase("offset");
  EXPECT_THAT(read_value(gradient_type(), gradient), HasErrorText("missing field `offset`"));
  gradient.erase("stops");
  EXPECT_THAT(read_value(gradient_type(), gradient), HasErrorText("missing field `stops`"));

  // A preset stop is a position with either a bare word such as "foreground" or an {"rgb": [...]}
  // map. Its colour has three components, not the four of a document colour.
  const auto stops = read_value(preset_stops_type(),
                                json::parse(R"([[0, "foreground"], [1, {"rgb": [1, 0, 0]}]])"));
  ASSERT_TRUE(stops);
  // The same type description drives both writing and reading, so the round trip covers both kinds
  // of stop.
  EXPECT_EQ(read_value(preset_stops_type(), write_value(preset_stops_type(), *stops)), *stops);
  // "rgb" must carry its components, so the bare word is refused, while "background" is a complete
  // value and its row fails on the third element alone.
  const std::pair<const char *, const char *> stop_cases[] = {
      {R"([[0, "rgb"]])", "invalid type: unit variant, expected newtype variant"},
      {R"([[0, {"rgb": [1, 0]}]])", "invalid length 2, expected an array of length 3"},
      {R"([[0, null]])", "invalid type: null, expected string or map"},
      {R"([[0.5, "background", 1]])", "invalid length 3, expected fewer elements in array"},
  };
  for (const auto &[input, error] : stop_cases)
    EXPECT_THAT(read_value(preset_stops_type(), json::parse(input)), HasErrorText(error)) << input;
}

TEST(EffectRecords, GradientAndCommonBlockRefusals) {
  // Gives a fresh copy of the complete gradient with one member replaced, so that member is the
  // single possible cause of a refusal. The value is JSON text, which lets a row put any kind of
  // value there.
  const auto gradient_with = [](const char *key, const char *value) {
    json gradient = json::parse(kGradient);
    gradient[key] = json::parse(value);
    return gradient;
  };
  const auto read = read_value(gradient_type(), gradient_with("angle", "90"));
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ((*read)["angle"], 90.0);
  EXPECT_TRUE(read_value(gradient_type(), gradient_with("style", R"({"Linear": null})")));
  // Neither list of stops needs an entry: an empty array reads.
  EXPECT_TRUE(read_value(gradient_type(), gradient_with("stops", "[]")));
  EXPECT_TRUE(read_value(gradient_type(), gradient_with("opacity_stops", "[]")));
  // The offset is a pair given by position, so a map with x and y is refused. A stop that is too
  // long gets the general array text, one that is too short the tuple's size.
  const std::pair<json, const char *> cases[] = {
      {gradient_with("offset", R"({"x": 0.25, "y": 0})"),
       "invalid type: map, expected a tuple of size 2"},
      {gradient_with("style", R"("linear")"),
       "unknown variant `linear`, expected one of `Linear`, `Radial`, `Angle`, `Reflected`, "
       "`Diamond`"},
      {gradient_with("stops", R"([[0.5, ["Rgb", [0, 0, 0, 0], 1], 1]])"),
       "invalid length 3, expected fewer elements in array"},
      {gradient_with("opacity_stops", "[[1]]"), "invalid length 1, expected a tuple of size 2"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(read_value(gradient_type(), input), HasErrorText(error)) << input;
  // Enabled and opacity are present, so the refusal has to name blend, the one field left out.
  EXPECT_THAT(read_value(fx_common_type(), json::parse(R"({"enabled": true, "opacity": 0.75})")),
              HasErrorText("missing field `blend`"));
}

} // namespace
