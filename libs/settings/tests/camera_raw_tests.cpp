// The camera raw settings, its grading wheels, the stricter curve splits and the wide angle
// constraints: defaults, the kinds each member takes, refusals with their texts and
// value -> JSON -> value.

#include "settings/camera_raw.hpp"
#include "settings/record_reader.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// An input text with its expected refusal. The tables below share it for the full settings, a
// wheel, the constraints and the curve splits.
struct RawCase {
  const char *input;
  const char *error; // null: reads
};

TEST(CameraRaw, DefaultRecordIsTheNeutralOne) {
  auto read = deserialize_camera_raw(json::object());
  ASSERT_TRUE(read);
  const json &raw = *read;
  // The member count matters again in ArrayFormIsPositional, where 52 elements are one too many.
  EXPECT_EQ(raw.size(), 51u);
  for (const char *key : {"temperature", "tint", "exposure", "dehaze", "sharpenAmount",
                          "vignetteAmount", "encodingGamma", "curveShadows"})
    EXPECT_EQ(raw[key], 0.0) << key;
  // These members have a default other than 0, so a reader that simply zeroed what is absent would
  // fail here.
  for (const auto &[key, value] : {std::pair{"gradeBlending", 50.0},
                                   {"sharpenRadius", 1.0},
                                   {"sharpenDetail", 25.0},
                                   {"noiseLuminanceDetail", 50.0},
                                   {"noiseColorDetail", 50.0},
                                   {"grainSize", 25.0},
                                   {"grainRoughness", 50.0},
                                   {"vignetteMidpoint", 50.0},
                                   {"vignetteFeather", 50.0},
                                   {"pixelScale", 1.0}})
    EXPECT_EQ(raw[key], value) << key;
  EXPECT_EQ(raw["curveSplits"], json::parse("[25.0, 50.0, 75.0]"));
  EXPECT_EQ(raw["pointCurveRed"], json::array());
  EXPECT_EQ(raw["hslLum"], json::parse("[0, 0, 0, 0, 0, 0, 0, 0]"));
  EXPECT_EQ(raw["gradeGlobal"], json::parse(R"({"hue": 0, "sat": 0, "lum": 0})"));
  EXPECT_EQ(raw["vignetteStyle"], "highlightPriority");
  EXPECT_EQ(raw["seed"], 0);
  // An empty array and an empty object both leave out every member, so they give the same record.
  EXPECT_EQ(*deserialize_camera_raw(json::array()), raw);
  // Unknown keys are ignored, and keys are case-sensitive: "Tint" counts as unknown, so tint stays
  // at 0.
  EXPECT_EQ(*deserialize_camera_raw(json::parse(R"({"foo": 1, "Tint": 20})")), raw);
}

TEST(CameraRaw, MembersReadTheirKindsAndRefuseOthers) {
  // Float members take integers, but seed refuses 2.0 although it is whole, and stops at
  // 4294967295, the largest 32-bit unsigned value. Curve points are checked for shape alone: [300,
  // 0] before [10, 5] reads, although it is out of order. vignetteStyle takes any string, even an
  // empty one, and an empty array is a wheel with its defaults.
  const RawCase cases[] = {
      {R"({"exposure": 1})", nullptr},
      {R"({"exposure": 1.0})", nullptr},
      {R"({"temperature": null})", "invalid type: null, expected f32"},
      {R"({"temperature": "5"})", "invalid type: string \"5\", expected f32"},
      {R"({"curveSplits": [20, 40, 60]})", nullptr},
      {R"({"curveSplits": [20, 50]})", "invalid length 2, expected an array of length 3"},
      {R"({"curveSplits": [20, 40, 60, 80]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"curveSplits": 5})", "invalid type: integer `5`, expected an array of length 3"},
      {R"({"pointCurve": []})", nullptr},
      {R"({"pointCurve": [[300, 0], [10, 5]]})", nullptr},
      {R"({"pointCurve": [[0, 0, 1]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"pointCurve": [[0]]})", "invalid length 1, expected an array of length 2"},
      {R"({"pointCurve": [5]})", "invalid type: integer `5`, expected an array of length 2"},
      {R"({"pointCurve": {}})", "invalid type: map, expected a sequence"},
      {R"({"hslHue": [0, 0, 0, 0, 0, 0, 0]})", "invalid length 7, expected an array of length 8"},
      {R"({"gradeShadows": []})", nullptr},
      {R"({"gradeShadows": 3})", "invalid type: integer `3`, expected struct Wheel"},
      {R"({"vignetteStyle": "sepia"})", nullptr},
      {R"({"vignetteStyle": ""})", nullptr},
      {R"({"vignetteStyle": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"seed": 4294967295})", nullptr},
      {R"({"seed": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"seed": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"seed": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {"true", "invalid type: boolean `true`, expected struct CameraRaw"},
  };
  for (const RawCase &c : cases) {
    auto read = deserialize_camera_raw(json::parse(c.input));
    if (c.error == nullptr) {
      ASSERT_TRUE(read) << c.input << ": " << read.error().text;
      // What was read must survive being written and read again, so each accepted row also tests
      // the writer.
      EXPECT_EQ(deserialize_camera_raw(serialize_camera_raw(*read)), read) << c.input;
    } else {
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
    }
  }
}

TEST(CameraRaw, ArrayFormIsPositional) {
  // Exposure is the third member, so it takes the 1.
  auto read = deserialize_camera_raw(json::parse("[0, 0, 1]"));
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["exposure"], 1.0);
  // A default of 1 rather than 0 shows that positions past the end of the array are filled with
  // defaults, not zeros.
  EXPECT_EQ((*read)["sharpenRadius"], 1.0);
  json too_long = json::array();
  // One more than the 51 members. The elements are zeros, yet the refusal is about the length even
  // though some positions, such as the curves, do not hold plain numbers... the array is refused
  // either way.
  for (int i = 0; i < 52; ++i)
    too_long.push_back(0);
  EXPECT_THAT(deserialize_camera_raw(too_long),
              HasErrorText("invalid length 52, expected fewer elements in array"));
}

TEST(CameraRaw, WritesEveryMemberAndNonFiniteAsNull) {
  json raw = *deserialize_camera_raw(json::parse(R"({"pointCurve": [[0, 0], [255, 255]],
      "gradeMidtones": [30], "vignetteStyle": "paintOverlay", "seed": 7})"));
  // JSON text has no way to spell NaN, so it is put straight into the record.
  raw["exposure"] = std::numeric_limits<double>::quiet_NaN();
  const json written = serialize_camera_raw(raw);
  EXPECT_EQ(written.size(), 51u);
  // JSON has no NaN, so the writer gives null. The reader refuses null for a float such as
  // temperature, so this is one value that does not make the round trip.
  EXPECT_TRUE(written["exposure"].is_null());
  // The wheel came in as [30], which fills hue by position; it goes out as an object with its
  // three keys, whichever form was read.
  EXPECT_EQ(written["gradeMidtones"], json::parse(R"({"hue": 30.0, "sat": 0, "lum": 0})"));
  EXPECT_EQ(written["pointCurve"], json::parse("[[0, 0], [255, 255]]"));
}

// A wheel needs none of its keys: absent ones read as 0, extra ones are ignored and values are not
// limited, so a sat of 250 is kept. Null is still refused, as it is not the same as an empty
// wheel.
TEST(GradingWheel, AnySubsetOfItsKeys) {
  const RawCase cases[] = {
      {"{}", nullptr},
      {"[]", nullptr},
      {R"({"sat": 40})", nullptr},
      {"[120]", nullptr},
      {R"({"sat": 250})", nullptr},
      {R"({"hue": 30, "extra": true})", nullptr},
      {R"({"hue": "120"})", "invalid type: string \"120\", expected f32"},
      {"[1, 2, 3, 4]", "invalid length 4, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Wheel"},
  };
  for (const RawCase &c : cases) {
    auto read = deserialize_wheel(json::parse(c.input));
    if (c.error == nullptr)
      EXPECT_TRUE(read) << c.input << ": " << read.error().text;
    else
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
  }
  // The one element goes to hue, and the two positions left out read as 0.
  EXPECT_EQ(*deserialize_wheel(json::parse("[120]")),
            json::parse(R"({"hue": 120.0, "sat": 0.0, "lum": 0.0})"));
  EXPECT_EQ((*deserialize_wheel(json::parse(R"({"sat": 250})")))["sat"], 250.0);
}

TEST(WideAngleConstraints, ReadsObjectsAndArrays) {
  // Orientation is left out here and reads as "free", which the expected record below spells out.
  auto free = deserialize_constraints(json::parse(R"([{"a": [10, 20], "b": [300, 25]}])"));
  ASSERT_TRUE(free);
  EXPECT_EQ(*free, json::parse(R"([{"a": [10.0, 20.0], "b": [300.0, 25.0],
      "orientation": "free"}])"));
  // The same two points by position, with the orientation third.
  auto held = deserialize_constraints(json::parse(R"([[[10, 20], [300, 25], "horizontal"]])"));
  ASSERT_TRUE(held);
  EXPECT_EQ((*held)[0]["orientation"], "horizontal");
  // Both forms must give the same points, so the comparison is between the two results and not
  // with a literal.
  EXPECT_EQ((*held)[0]["a"], (*free)[0]["a"]);
  EXPECT_THAT(deserialize_constraints(json::array()), testing_support::HasValue());

  // Unlike the settings above, a constraint has required members. An object names the first one it
  // lacks, so {} reports `a` and not `b`, while a short array reports its length. Points are
  // accepted as two-number arrays, not as x and y maps. An orientation given as a map needs
  // exactly one key, with null as its value.
  const RawCase refusals[] = {
      {"{}", "invalid type: map, expected a sequence"},
      {"[5]", "invalid type: integer `5`, expected struct Constraint"},
      {"[[[1, 2]]]", "invalid length 1, expected struct Constraint with 3 elements"},
      {R"([[[1, 2], [3, 4], "free", 1]])", "invalid length 4, expected fewer elements in array"},
      {R"([{"b": [1, 2]}])", "missing field `a`"},
      {R"([{}])", "missing field `a`"},
      {R"([{"a": [1, 2]}])", "missing field `b`"},
      {R"([{"a": {"x": 10, "y": 20}, "b": [1, 2]}])",
       "invalid type: map, expected an array of length 2"},
      {R"([{"a": [10], "b": [1, 2]}])", "invalid length 1, expected an array of length 2"},
      {R"([{"a": [10, 20, 30], "b": [1, 2]}])",
       "invalid length 3, expected fewer elements in array"},
      {R"([{"a": [10, "x"], "b": [1, 2]}])", "invalid type: string \"x\", expected f64"},
      {R"([{"a": [1, 2], "b": [1, 2], "orientation": "Horizontal"}])",
       "unknown variant `Horizontal`, expected one of `free`, `horizontal`, `vertical`"},
      {R"([{"a": [1, 2], "b": [1, 2], "orientation": 3}])",
       "invalid type: integer `3`, expected string or map"},
      {R"([{"a": [1, 2], "b": [1, 2], "orientation": {}}])",
       "invalid value: map, expected map with a single key"},
      {R"([{"a": [1, 2], "b": [1, 2], "orientation": {"vertical": 1}}])",
       "invalid type: integer `1`, expected unit"},
  };
  for (const RawCase &c : refusals)
    EXPECT_THAT(deserialize_constraints(json::parse(c.input)), HasErrorText(c.error)) << c.input;
}

// check_curve_splits looks at the given JSON as it stands. An empty object is refused here,
// although deserialize_camera_raw would fill in 25, 50 and 75 for it.
TEST(CameraRawCurveSplits, StricterRulesOfThePsdMapping) {
  // The checks run in a fixed order: three numbers, then the range, then the order. [75, 50, 200]
  // breaks both of the last two and reports the percentages. The ends 0 and 100 are allowed, and
  // equal neighbours such as 25, 25 are not increasing.
  const RawCase cases[] = {
      {R"({"curveSplits": [25, 50, 75]})", nullptr},
      {R"({"curveSplits": [0, 0.5, 100]})", nullptr},
      {R"({})", "curveSplits must contain three numbers"},
      {R"({"curveSplits": [25, 50]})", "curveSplits must contain three numbers"},
      {R"({"curveSplits": [25, "50", 75]})", "curveSplits must contain three numbers"},
      {R"({"curveSplits": 50})", "curveSplits must contain three numbers"},
      {R"([25, 50, 75])", "curveSplits must contain three numbers"},
      {R"({"curveSplits": [-1, 50, 75]})", "curve splits must be finite percentages"},
      {R"({"curveSplits": [25, 50, 100.5]})", "curve splits must be finite percentages"},
      {R"({"curveSplits": [75, 50, 200]})", "curve splits must be finite percentages"},
      {R"({"curveSplits": [25, 25, 75]})", "curve splits must be strictly increasing"},
      {R"({"curveSplits": [75, 50, 25]})", "curve splits must be strictly increasing"},
  };
  for (const RawCase &c : cases) {
    const auto checked = settings::check_curve_splits(json::parse(c.input));
    // The error here is the text itself, not a record with a text member. Success and a null
    // expectation both become an empty string, so one comparison covers either outcome.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error ? c.error : "") << c.input;
  }
}

} // namespace
