// The brush settings record: defaults of every section, the second spellings, the response
// curve rule, refusals with their texts and value -> JSON -> value.

#include "settings/brush_field_lookup.hpp"
#include "settings/brush_settings.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// Reads a brush that is expected to be valid. On failure it records the reader's text and returns
// null instead of dereferencing an empty result, so the calling test keeps running.
json brush_of(const char *text) {
  auto read = deserialize_brush_settings(json::parse(text));
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().text);
  return read ? *read : json();
}

// Runs points through the reader of the dynamic value, which is where the curve rules are applied,
// and hands back only the curve that was kept.
json curve_of(const char *points) {
  auto read = read_value(dynamic_type(), json{{"curve", json::parse(points)}});
  EXPECT_TRUE(read) << points;
  return read ? (*read)["curve"] : json();
}

// An empty object yields a complete brush, nested sections included, so code that reads a brush
// value can index the members without checking that they exist.
TEST(BrushSettings, DefaultsOfTheRecordAndItsSections) {
  const json brush = brush_of("{}");
  // The count includes `square`, which is present in the value that was read but left out of the
  // written form while it is unset.
  EXPECT_EQ(brush.size(), 35u);
  EXPECT_EQ(brush["size"], 20.0);
  EXPECT_EQ(brush["mode"], "Normal");
  EXPECT_EQ(brush["tip"], "round");
  EXPECT_EQ(brush["pressureSize"], true);
  EXPECT_EQ(brush["color"], json::parse("[0.0, 0.0, 0.0, 1.0]"));
  EXPECT_EQ(brush["colorDynamics"]["perTip"], true);
  EXPECT_EQ(brush["pose"]["pressure"], 1.0);
  EXPECT_EQ(brush["smoothing"]["enabled"], true);
  EXPECT_EQ(brush["dualBrush"]["spacing"], 0.25);
  EXPECT_EQ(brush["texture"]["pattern"],
            json::parse(R"({"procedural": {"style": "paper", "size": 128, "seed": 1}})"));
  EXPECT_EQ(brush["shapeDynamics"]["size"], json::parse(R"({"jitter": 0.0, "control": "off",
      "fadeSteps": 25, "minimum": 0.0, "curve": [[0.0, 0.0], [1.0, 1.0]]})"));
  EXPECT_EQ(brush_of("[]"), brush);
  // Keys are case-sensitive: `Size` is an unknown key and is skipped, so the size stays 20 and the
  // brush equals the defaults.
  EXPECT_EQ(brush_of(R"({"Size": 10})"), brush);
}

TEST(BrushSettings, ReadsSpellingsSectionsAndRoundTrips) {
  // The second spelling is accepted on input, but the value is stored under the first one, so a
  // lookup needs just `pressureSize`.
  EXPECT_EQ(brush_of(R"({"pressure_size": false})")["pressureSize"], false);
  // Mixes the forms in one brush. The seed 5000000000 does not fit in 32 bits and must survive.
  // `transfer` is given by position, with the opacity as second element, and within it the third
  // element is `fadeSteps`, here 10. The brush mode is `Multiply` while the texture mode is
  // `multiply`, because the two use separate sets of names.
  const json changed = brush_of(R"({"mode": "Multiply", "seed": 5000000000,
      "texture": {"mode": "multiply", "pattern": {"procedural": {"style": "dots", "size": 64,
      "seed": 7}}}, "shapeDynamics": {"size": {"control": "penPressure"}},
      "dualBrush": {"tip": {"sampled": {"width": 1, "height": 1, "data": [1]}}},
      "transfer": [true, [0.3, "fade", 10]], "locks": {"smoothing": true},
      "mixer": [0.1, 0.2, 0.3]})");
  EXPECT_EQ(changed["shapeDynamics"]["size"]["control"], "penPressure");
  EXPECT_EQ(changed["transfer"]["opacity"]["fadeSteps"], 10);
  // The sample was given as the number 1 and is held as base64, so a tile nested in a brush is
  // converted just like one read alone.
  EXPECT_EQ(changed["dualBrush"]["tip"]["sampled"]["data"], "//8=");
  EXPECT_EQ(deserialize_brush_settings(serialize_brush_settings(changed)), changed);
}

TEST(BrushSettings, RefuseEachFaultWithTheReadersText) {
  // Giving both spellings of a field counts as a duplicate, even though the keys differ. The two
  // mode cases swap the capitalisation of brush and texture modes, and each is refused with its
  // own list of names. `scattering.count` is limited to 32 bits, so it refuses the 5000000000 that
  // the seed accepts. A procedural pattern must be a named object, unlike the records that also
  // take arrays, and its size 4294967296 is one above the largest 32-bit value.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"pressureSize": true, "pressure_size": false})", "duplicate field `pressureSize`"},
      {R"({"mode": "multiply"})",
       "unknown variant `multiply`, expected one of `PassThrough`, `Normal`, `Dissolve`, "
       "`Darken`, `Multiply`, `ColorBurn`, `LinearBurn`, `DarkerColor`, `Lighten`, `Screen`, "
       "`ColorDodge`, `LinearDodge`, `LighterColor`, `Overlay`, `SoftLight`, `HardLight`, "
       "`VividLight`, `LinearLight`, `PinLight`, `HardMix`, `Difference`, `Exclusion`, "
       "`Subtract`, `Divide`, `Hue`, `Saturation`, `Color`, `Luminosity`, `Reflect`, `Glow`, "
       "`Negation`, `Xor`, `PaintNetColorBurn`, `PaintNetColorDodge`"},
      {R"({"texture": {"mode": "Multiply"}})",
       "unknown variant `Multiply`, expected one of `multiply`, `subtract`, `darken`, "
       "`overlay`, `colorDodge`, `colorBurn`, `linearBurn`, `hardMix`, `linearHeight`, "
       "`height`"},
      {R"({"color": [0, 0, 0]})", "invalid length 3, expected an array of length 4"},
      {R"({"scattering": {"count": 5000000000}})",
       "invalid value: integer `5000000000`, expected u32"},
      {R"({"transfer": {"opacity": {"control": "Fade"}}})",
       "unknown variant `Fade`, expected one of `off`, `fade`, `penPressure`, `penTilt`, "
       "`stylusWheel`, `rotation`, `initialDirection`, `direction`"},
      {R"({"transfer": {"opacity": {"control": {"fade": 1}}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"transfer": {"opacity": {"fadeSteps": 25.0}}})",
       "invalid type: floating point `25.0`, expected u32"},
      {R"({"transfer": {"opacity": [0.3, "penPressure", 10, 0.2, [], 1]}})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"transfer": {"opacity": {"curve": null}}})", "invalid type: null, expected a sequence"},
      {R"({"transfer": {"opacity": {"curve": [[0, 0], [1, 1, 1]]}}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"texture": {"pattern": {"procedural": [1, 2, 3]}}})",
       "invalid type: sequence, expected struct variant"},
      {R"({"texture": {"pattern": {"procedural": {"style": "dots", "seed": 1}}}})",
       "missing field `size`"},
      {R"({"texture": {"pattern": {"procedural": {"style": "dots", "size": 4294967296,
          "seed": 1}}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"locks": {"pose": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"dualBrush": {"tip": "sampled"}})",
       "invalid type: unit variant, expected newtype variant"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_brush_settings(json::parse(input)), HasErrorText(error)) << input;
}

TEST(BrushSettings, WholeBrushLimitsArraysAndWrittenText) {
  // The largest unsigned 64-bit value must come back exactly; a detour through a double would
  // round it.
  EXPECT_EQ(brush_of(R"({"seed": 18446744073709551615})")["seed"], 18446744073709551615ull);
  EXPECT_EQ(brush_of("[30]"), brush_of(R"({"size": 30})"));
  EXPECT_EQ(brush_of(R"({"color": [1, 0, 0, 1]})")["color"], json::parse("[1.0, 0.0, 0.0, 1.0]"));
  // The default brush in declaration order, and one element more.
  const json defaults = brush_of("{}");
  // Built with zeros and then filled, because the members are visited in key order but must land
  // at their declared positions.
  json thirty_six(json::value_t::array);
  thirty_six.get_ref<json::array_t &>().resize(36, 0);
  // The lookup turns a key into its position in the declaration. With 35 members placed, one zero
  // is left over, so the length is the only fault in the array.
  for (const auto &[key, value] : defaults.items())
    thirty_six[brush_fields_settings(key)] = value;
  // The inputs are JSON values rather than texts here, since the oversized array is assembled in
  // code. The seed refuses negative numbers and floats, even a whole one such as 1.0.
  const std::pair<json, const char *> refusals[] = {
      {json::parse(R"({"seed": -1})"), "invalid value: integer `-1`, expected u64"},
      {json::parse(R"({"seed": 1.0})"), "invalid type: floating point `1.0`, expected u64"},
      {json::parse(R"({"color": [1, 0, 0, 1, 0]})"),
       "invalid length 5, expected fewer elements in array"},
      {thirty_six, "invalid length 36, expected fewer elements in array"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_brush_settings(input), HasErrorText(error)) << input;

  // Text keeps the shortest form of a 32-bit float; a JSON value holds it widened.
  const std::string text = write_brush_settings_text(brush_of("{}"));
  // The trailing comma is part of the search, so a widened 0.10000000149011612 would not match.
  EXPECT_NE(text.find(R"("spacing":0.1,)"), std::string::npos) << text;
  EXPECT_EQ(text.find("square"), std::string::npos) << text;
  // The unset `square` is left out of the text, so this second brush shows that a set one is
  // written and read back.
  const json square = brush_of(R"({"square": true})");
  EXPECT_EQ((*deserialize_brush_settings_stream(write_brush_settings_text(square)))["square"],
            true);
}

// A curve is repaired instead of refused: values are clamped to 0 to 1, the output never falls,
// points too close together are merged, and the number of points is limited.
TEST(BrushSettings, ResponseCurvesKeepWhatTheBuilderKeeps) {
  const json identity = json::parse("[[0.0, 0.0], [1.0, 1.0]]");
  // All of these end as the straight line. An empty list or a single point does not make a curve,
  // and two points at the same input merge into one. The points -3, -1 and 7, 2 clamp to the two
  // corners. The input 1e39 is beyond the range of a 32-bit float and still must not break the
  // result.
  for (const char *points : {"[]", "[[0.5, 0.5]]", "[[1, 1], [0, 0]]", "[[-3, -1], [7, 2]]",
                             "[[0, 0], [0, 0.5]]", "[[0, 0], [1e39, 1]]"})
    EXPECT_EQ(curve_of(points), identity) << points;
  // The second output, 0.2, lies below the first and is raised to 0.8, which makes the curve flat.
  EXPECT_EQ(curve_of("[[0, 0.8], [1, 0.2]]"),
            json::parse(R"([[0.0, 0.800000011920929], [1.0, 0.800000011920929]])"));
  // The first two inputs are only 0.0000005 apart, so they become one point that keeps the earlier
  // input, 0, and takes the later output, 1.
  EXPECT_EQ(curve_of("[[0, 0], [0.0000005, 1], [1, 1]]"), json::parse("[[0.0, 1.0], [1.0, 1.0]]"));
  json twenty = json::array();
  // Twenty rising points from 0 to 0.95 exceed the limit without tripping another rule, so the
  // points dropped are due to the limit alone.
  for (int i = 0; i < 20; ++i)
    twenty.push_back(json::array({i * 0.05, i * 0.05}));
  const json kept = curve_of(twenty.dump().c_str());
  ASSERT_EQ(kept.size(), 16u);
  // The sixteenth point, at 15 × 0.05 = 0.75, is the last one kept. So the first sixteen stay and
  // the rest are cut, rather than the curve being thinned out evenly. The casts repeat the
  // narrowing to a 32-bit float that the stored value went through.
  EXPECT_EQ(kept.back()[0].get<double>(), static_cast<double>(static_cast<float>(15 * 0.05)));
  EXPECT_EQ(curve_of(kept.dump().c_str()), kept) << "a kept curve reads back unchanged";
}

// The names are matched with exact case, so the capitalised form is refused with the list of
// accepted ones.
TEST(BrushSettings, SamplingModes) {
  EXPECT_EQ(read_value(paint_sampling_type(), "backgroundSwatch"), json("backgroundSwatch"));
  EXPECT_THAT(read_value(paint_sampling_type(), "BackgroundSwatch"),
              HasErrorText("unknown variant `BackgroundSwatch`, expected one of `continuous`, "
                           "`once`, `backgroundSwatch`"));
}

} // namespace
