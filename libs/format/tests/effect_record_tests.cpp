// Layer style records: every effect kind round-trips, the shared pieces, errors and the check.

#include "record_test_support.hpp"
#include "records/effect_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format::EffectsM;
using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The two flags at the end are filled in so that the round trips carry them too; ContourForms
// covers a contour that has none.
const doc::Contour kCurve = doc::CustomContour{"Cone", {{0, 0}, {0.5f, 1}, {1, 0}}, {false, true}};

// Used both as a glow's paint and inside a gradient overlay. Its numbers are all finite, so a test
// that wants a failing check has to spoil one itself, as NumberCheckPaths does with the angle.
doc::Gradient two_stop_gradient() {
  return {{{0, {}}, {1, {color::ColorMode::Rgb, {1, 1, 1, 0}, 1}}},
          {{0, 1}},
          doc::GradientStyle::Radial,
          90,
          1,
          false,
          true,
          {0, 0}};
}

// Holds one effect of each kind, with many fields moved off their defaults so that a field lost in
// a round trip shows up. The order matters: other tests take item 0 as the drop shadow, item 1 as
// the inner shadow and item 2 as the outer glow, and std::get throws if the kind at that place is
// another one.
std::vector<doc::Effect> every_effect_kind() {
  doc::Shadow shadow{{true, color::BlendMode::Multiply, 0.75f},
                     {},
                     120,
                     true,
                     5,
                     0.1f,
                     7,
                     kCurve,
                     true,
                     0.05f,
                     true};
  doc::Glow glow;
  glow.paint = two_stop_gradient();
  glow.contour = kCurve;
  doc::StrokeFx stroke{
      {}, 3, doc::StrokePosition::Center, doc::FxPatternPaint{"Dots", "p-1", 0.5f}};
  doc::Satin satin{{}, {}, 19, 11, 14, doc::LinearContour{}, true, true};
  doc::Bevel bevel;
  bevel.style = doc::BevelStyle::PillowEmboss;
  bevel.up = false;
  // Contour and texture are optional parts of a bevel. Both are set here so that their nested
  // records are written and read as well; ReaderErrors covers a bevel without them.
  bevel.contour = doc::BevelContour{kCurve, 0.4f, true};
  bevel.texture = doc::BevelTexture{"Noise", "t-1", 2, -1.5f, true, false, {3, 4}};
  return {doc::DropShadow{shadow},
          doc::InnerShadow{shadow},
          doc::OuterGlow{glow},
          doc::InnerGlow{glow},
          doc::Stroke{stroke},
          doc::ColorOverlay{{}, {color::ColorMode::Cmyk, {0, 1, 0, 0}, 1}},
          doc::GradientOverlay{{}, two_stop_gradient(), true},
          doc::PatternOverlay{{}, "Bricks", "b", 1, 45, false, {1, 2}},
          doc::SatinFx{satin},
          doc::BevelEmboss{bevel}};
}

// Compares twice: first the value read back with the original, then the tree written from that
// value with the first tree. The second comparison also notices differences in the written form
// that value equality would not show.
TEST(FormatEffectRecords, EveryKindRoundTrips) {
  // The reference holds 1e300, far beyond the float range, so the check passes only as long as
  // these two numbers are kept and tested as doubles.
  EffectsM style{true, every_effect_kind(), std::string(64, 'e'), std::pair{1e300, 0.0}};
  const nlohmann::json tree = written_tree(style);
  EXPECT_THAT(format::codec::read_value<EffectsM>(tree), HasValue(style));
  EXPECT_EQ(written_tree(*format::codec::read_value<EffectsM>(tree)), tree);
  EXPECT_EQ(check_at(style, ".l.effects"), format::CheckResult{}) << "a 64-bit reference passes";
  // The two shadow kinds differ only by their name.
  EXPECT_EQ(tree["items"][0]["DropShadow"], tree["items"][1]["InnerShadow"]);
}

// Writing spells out psd_raw and reference as null, while reading accepts a record without them.
// The keys enabled and items stay required, even though a default EffectsM has values for both.
TEST(FormatEffectRecords, EmptyStyleAndItsDefaults) {
  EXPECT_EQ(written_text(EffectsM{}),
            R"({"enabled":true,"items":[],"psd_raw":null,"reference":null})");
  EXPECT_THAT(read_json_text<EffectsM>(R"({"enabled": false, "items": []})"),
              HasValue(EffectsM{false, {}, std::nullopt, std::nullopt}));
  EXPECT_THAT(read_json_text<EffectsM>(R"({"items": []})"),
              HasErrorText("missing field `enabled`"));
  EXPECT_THAT(read_json_text<EffectsM>(R"({"enabled": true})"),
              HasErrorText("missing field `items`"));
}

// A contour without data is written as a bare string, and one with data as a map whose single key
// is the kind.
TEST(FormatEffectRecords, ContourForms) {
  EXPECT_EQ(written_text(doc::Contour{doc::LinearContour{}}), R"("Linear")");
  // With its last member left empty, the custom contour writes only name and points, and it must
  // still read back as equal.
  const doc::Contour smooth = doc::CustomContour{"S", {{0, 0}}, {}};
  EXPECT_EQ(written_text(smooth),
            R"({"Custom":{"name":"S","points":[{"input":0.0,"output":0.0}]}})");
  EXPECT_THAT(format::codec::read_value<doc::Contour>(written_tree(smooth)), HasValue(smooth));
}

// Only common, name, id and scale are given. The missing angle, link and phase are filled with 0,
// true and a zero pair, and writing then spells them out: four given keys plus three defaults make
// the seven counted at the end.
TEST(FormatEffectRecords, PatternOverlayDefaults) {
  auto fx = read_json_text<doc::Effect>(
      R"({"PatternOverlay": {"common": {"enabled": true, "blend": "Normal", "opacity": 1},
          "name": "P", "id": "i", "scale": 1}})");
  ASSERT_THAT(fx, HasValue());
  const auto &overlay = std::get<doc::PatternOverlay>(*fx);
  EXPECT_EQ(overlay.angle, 0);
  EXPECT_TRUE(overlay.link);
  EXPECT_EQ(overlay.phase, (std::pair<float, float>{0, 0}));
  EXPECT_EQ(written_tree(*fx)["PatternOverlay"].size(), 7u);
}

// Fixed texts cover the variant names and some missing keys. The later part writes a complete
// record, erases one key and reads it again, which keeps the rest of the tree valid.
TEST(FormatEffectRecords, ReaderErrors) {
  // This piece must stay complete and valid, because an error inside it could hide the one that a
  // case is about.
  const std::string common = R"("common": {"enabled": true, "blend": "Normal", "opacity": 1})";
  // Variant names are matched by exact case, so dropShadow, center and precise all fail. The
  // message lists the accepted names in a fixed order, and its wording changes from "one of" to
  // "or" when there are just two.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"DropShadow": {}, "InnerShadow": {}})",
       "invalid value: map, expected map with a single key"},
      {R"({"dropShadow": {}})",
       "unknown variant `dropShadow`, expected one of `DropShadow`, `InnerShadow`, `OuterGlow`, "
       "`InnerGlow`, `Stroke`, `ColorOverlay`, `GradientOverlay`, `PatternOverlay`, `Satin`, "
       "`BevelEmboss`"},
      {"{\"PatternOverlay\": {" + common + R"(, "name": "P", "id": "i"}})",
       "missing field `scale`"},
      {"{\"GradientOverlay\": {" + common + R"(, "gradient": {"stops": [], "opacity_stops": [],
          "style": "Linear", "angle": 0, "scale": 1, "reverse": false, "align": true, "offset": [0, 0]}}})",
       "missing field `dither`"},
      {"{\"Stroke\": {" + common + R"(, "size": 1, "position": "center", "paint": {"Color":
          {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}}}})",
       "unknown variant `center`, expected one of `Outside`, `Inside`, `Center`"},
      {"{\"Satin\": {" + common + R"(, "color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1},
          "angle": 0, "distance": 0, "size": 0, "contour": "Linear", "invert": true}})",
       "missing field `anti_alias`"},
      {"{\"OuterGlow\": {" + common + R"(, "paint": {"Color": {"mode": "Rgb", "c": [0, 0, 0, 0],
          "alpha": 1}}, "technique": "precise", "spread": 0, "size": 0, "contour": "Linear",
          "anti_alias": false, "range": 0.5, "jitter": 0, "noise": 0, "source": "Edge"}})",
       "unknown variant `precise`, expected `Softer` or `Precise`"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_json_text<doc::Effect>(text), HasErrorText(error)) << text;
  // Every shadow key is required.
  nlohmann::json shadow = written_tree(doc::Effect{doc::DropShadow{}});
  // Starting from a written default shadow guarantees that knocks_out is the only key missing.
  shadow["DropShadow"].erase("knocks_out");
  EXPECT_THAT(format::codec::read_value<doc::Effect>(shadow),
              HasErrorText("missing field `knocks_out`"));
  nlohmann::json bevel = written_tree(doc::Effect{doc::BevelEmboss{}});
  // Without contour and texture the bevel must equal the default one, so a missing key and an
  // unset option mean the same.
  bevel["BevelEmboss"].erase("contour");
  bevel["BevelEmboss"].erase("texture");
  EXPECT_THAT(format::codec::read_value<doc::Effect>(bevel),
              HasValue(doc::Effect{doc::BevelEmboss{}}));
  // The same tree is used again, still without the two optional keys. Since those were just
  // accepted, the error can only come from up.
  bevel["BevelEmboss"].erase("up");
  EXPECT_THAT(format::codec::read_value<doc::Effect>(bevel), HasErrorText("missing field `up`"));
  doc::Bevel textured;
  textured.texture = doc::BevelTexture{};
  // A fresh tree is needed because the last one has lost its up key. Inside a texture phase is
  // required, unlike in a pattern overlay, where it falls back to zeros.
  bevel = written_tree(doc::Effect{doc::BevelEmboss{textured}});
  bevel["BevelEmboss"]["texture"].erase("phase");
  EXPECT_THAT(format::codec::read_value<doc::Effect>(bevel), HasErrorText("missing field `phase`"));
  // The texture still lacks its phase here, so this case also shows that a bad style is reported
  // before the texture's error.
  bevel["BevelEmboss"]["style"] = "Pillow Emboss";
  EXPECT_THAT(format::codec::read_value<doc::Effect>(bevel),
              HasErrorText("unknown variant `Pillow Emboss`, expected one of `OuterBevel`, "
                           "`InnerBevel`, `Emboss`, `PillowEmboss`, `StrokeEmboss`"));
}

// Each step plants a bad number and expects the full path to it, including the variant's name as a
// path segment. Later steps remove or replace the earlier bad value, since the check reports only
// the first one it meets.
TEST(FormatEffectRecords, NumberCheckPaths) {
  std::vector<doc::Effect> items = every_effect_kind();
  std::get<doc::DropShadow>(items[0]).fx.common.opacity = NAN;
  EffectsM style{true, items, std::nullopt, std::nullopt};
  EXPECT_EQ(check_at(style, ".document.layers[0].effects"),
            fails_at("document.layers[0].effects.items[0].DropShadow.common.opacity"));
  // Erasing the spoiled drop shadow moves the others down by one, so the outer glow goes from
  // index 2 to index 1. The inner shadow now at index 0 is finite and passes.
  style.items.erase(style.items.begin());
  std::get<doc::OuterGlow>(style.items[1]).fx.paint = two_stop_gradient();
  std::get<doc::Gradient>(std::get<doc::OuterGlow>(style.items[1]).fx.paint).angle = INFINITY;
  EXPECT_EQ(check_at(style, ".l.effects"),
            fails_at("l.effects.items[1].OuterGlow.paint.Gradient.angle"));
  // Replacing the whole list drops the infinite angle, so the stroke's pattern scale is the only
  // bad number left.
  style.items = {
      doc::Stroke{{{}, 1, doc::StrokePosition::Outside, doc::FxPatternPaint{"", "", NAN}}}};
  EXPECT_EQ(check_at(style, ".l.effects"),
            fails_at("l.effects.items[0].Stroke.paint.Pattern.scale"));
  doc::Bevel bevel;
  bevel.contour = doc::BevelContour{kCurve, 0.5f, false};
  // The path names contour twice: first the bevel's optional part, then the curve inside that
  // part, followed by its variant name Custom.
  std::get<doc::CustomContour>(bevel.contour->contour).points[1].output = NAN;
  // Three default satins stand in front so that the bevel is reported at index 3, which shows that
  // the index counts items of all kinds together.
  style.items = {doc::SatinFx{}, doc::SatinFx{}, doc::SatinFx{}, doc::BevelEmboss{bevel}};
  EXPECT_EQ(check_at(style, ".l.effects"),
            fails_at("l.effects.items[3].BevelEmboss.contour.contour.Custom.points[1].output"));
  // The contour with its NaN has to go first, or it would be reported in place of the texture.
  // Members of a pair appear in paths by index, so second becomes [1].
  bevel.contour.reset();
  bevel.texture = doc::BevelTexture{};
  bevel.texture->phase.second = NAN;
  style.items = {doc::BevelEmboss{bevel}};
  EXPECT_EQ(check_at(style, ".l.effects"),
            fails_at("l.effects.items[0].BevelEmboss.texture.phase[1]"));
  // With no items left, the check reaches the reference, where the first number is fine and the
  // second is not.
  style.items.clear();
  style.reference = std::pair{0.0, std::nan("")};
  EXPECT_EQ(check_at(style, ".l.effects"), fails_at("l.effects.reference[1]"));
  // Opacity 1e39 does not fit in a float. Reading lets it through and the check reports it, as
  // with the other numbers that are not finite. An effect checked by itself has its variant name
  // right after the given prefix.
  auto huge = read_json_text<doc::Effect>(
      R"({"ColorOverlay": {"common": {"enabled": true, "blend": "Normal", "opacity": 1e39},
          "color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}}})");
  ASSERT_THAT(huge, HasValue());
  EXPECT_EQ(check_at(*huge, ".e"), fails_at("e.ColorOverlay.common.opacity"));
}

} // namespace
