// The wide angle constraint and grading wheel records beyond the camera raw tests: the forms
// those leave out (two-element constraints, orientation objects, null and number edges) and the
// round trip of each record through its writer.

#include "settings/camera_raw.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using nlohmann::json;
using settings::deserialize_constraints;
using settings::deserialize_wheel;
using testing_support::HasErrorText;
using testing_support::HasValue;

TEST(WideAngleConstraintRecord, FormsThatReadAlike) {
  const json held =
      json::parse(R"([{"a": [1.0, 2.0], "b": [3.0, 4.0], "orientation": "vertical"}])");
  const char *const same[] = {
      R"([[[1, 2], [3, 4], "vertical"]])",
      R"([{"a": [1, 2], "b": [3, 4], "orientation": {"vertical": null}}])",
      R"([{"orientation": "vertical", "b": [3, 4], "a": [1, 2], "note": [1, 2, 3]}])",
  };
  for (const char *input : same)
    EXPECT_THAT(deserialize_constraints(json::parse(input)), HasValue(held)) << input;
  EXPECT_THAT(deserialize_constraints(json::parse(R"([[[1, 2], [3, 4]]])")),
              HasValue(json::parse(R"([{"a": [1.0, 2.0], "b": [3.0, 4.0],
                  "orientation": "free"}])")));
  const auto huge = deserialize_constraints(
      json::parse(R"([{"a": [18446744073709551615, -9223372036854775808], "b": [1e300, 0.5]}])"));
  ASSERT_THAT(huge, HasValue());
  EXPECT_EQ((*huge)[0]["a"][0].get<double>(), 18446744073709551615.0);
  EXPECT_EQ((*huge)[0]["b"][0].get<double>(), 1e300);
}

TEST(WideAngleConstraintRecord, EdgeRefusals) {
  const std::pair<const char *, const char *> refusals[] = {
      {"null", "invalid type: null, expected a sequence"},
      {"[[]]", "invalid length 0, expected struct Constraint with 3 elements"},
      {"[null]", "invalid type: null, expected struct Constraint"},
      {R"([{"a": [1, 2], "b": [3, 4], "orientation": null}])",
       "invalid type: null, expected string or map"},
      {R"([{"a": [1, 2], "b": [3, 4], "orientation": {"free": null, "vertical": null}}])",
       "invalid value: map, expected map with a single key"},
      {R"([{"a": 5, "b": [3, 4]}])", "invalid type: integer `5`, expected an array of length 2"},
      {R"([{"a": [null, 2], "b": [3, 4]}])", "invalid type: null, expected f64"},
      {R"([{"a": [1, 2], "b": [3, 4]}, {"a": [1, 2]}])", "missing field `b`"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_constraints(json::parse(input)), HasErrorText(error)) << input;
}

TEST(WideAngleConstraintRecord, RoundTripsThroughItsWriter) {
  const char *const inputs[] = {
      R"({"a": [10, 20], "b": [300, 25]})",
      R"([[-0.5, 1e-3], [7, 8], "horizontal"])",
      R"({"a": [0, 0], "b": [0, 0], "orientation": {"vertical": null}})",
  };
  for (const char *input : inputs) {
    const auto read = deserialize_constraints(json::array({json::parse(input)}));
    ASSERT_THAT(read, HasValue()) << input;
    const json written = settings::write_value(settings::constraint_type(), (*read)[0]);
    EXPECT_THAT(deserialize_constraints(json::array({written})), HasValue(*read)) << input;
  }
}

TEST(GradingWheelRecord, NumbersPassUnclampedAndRoundTrip) {
  const auto wide = deserialize_wheel(json::parse(R"({"hue": -720, "sat": 1e10, "lum": 0.1})"));
  ASSERT_THAT(wide, HasValue());
  EXPECT_EQ((*wide)["hue"].get<double>(), -720.0);
  EXPECT_EQ((*wide)["sat"].get<double>(), static_cast<double>(1e10f));
  EXPECT_EQ((*wide)["lum"].get<double>(), static_cast<double>(0.1f));
  EXPECT_THAT(deserialize_wheel(json::parse("[1, 2]")),
              HasValue(json::parse(R"({"hue": 1.0, "sat": 2.0, "lum": 0.0})")));
  EXPECT_THAT(deserialize_wheel(json::parse(R"(["1"])")),
              HasErrorText("invalid type: string \"1\", expected f32"));
  EXPECT_THAT(deserialize_wheel(json::parse("true")),
              HasErrorText("invalid type: boolean `true`, expected struct Wheel"));

  for (const char *input : {"{}", "[120, 40, -100]", R"({"sat": 250, "lum": -3.25})"}) {
    const auto read = deserialize_wheel(json::parse(input));
    ASSERT_THAT(read, HasValue()) << input;
    const json written = settings::write_value(settings::wheel_type(), *read);
    EXPECT_THAT(deserialize_wheel(written), HasValue(*read)) << input;
  }
}

TEST(GradingWheelRecord, BeyondThirtyTwoBitsIsInfiniteAndWrittenAsNull) {
  const auto read = deserialize_wheel(json::parse(R"({"hue": 1e39})"));
  ASSERT_THAT(read, HasValue());
  const json written = settings::write_value(settings::wheel_type(), *read);
  EXPECT_TRUE(written["hue"].is_null());
  EXPECT_THAT(deserialize_wheel(written), HasErrorText("invalid type: null, expected f32"));
}

} // namespace
