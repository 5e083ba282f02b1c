// The document colour {mode, c, alpha} read by key or by position, beyond the cases the effect
// record tests hold: both mode forms, the component array's faults, arrays of the wrong length
// and no range checks.

#include "settings/effect_bodies.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using settings::deserialize_color;
using testing_support::HasErrorText;

TEST(ColorRecord, ObjectAndArrayFormsReadAlike) {
  // The expected record is written with floats, while the inputs use integers; nlohmann treats 1
  // and 1.0 as equal.
  const json red = json::parse(R"({"mode": "Rgb", "c": [1.0, 0.0, 0.0, 0.0], "alpha": 1.0})");
  // Three spellings of one colour: by key, by position in the order mode, c, alpha, and by key in
  // another order with an unknown "name" and the mode as a single-key map.
  const char *const same_red[] = {
      R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})",
      R"(["Rgb", [1, 0, 0, 0], 1])",
      R"({"alpha": 1, "name": "red", "c": [1, 0, 0, 0], "mode": {"Rgb": null}})",
  };
  for (const char *input : same_red)
    EXPECT_EQ(deserialize_color(json::parse(input)), red) << input;
  // A component of 5, one of -1 and an alpha of 2 are all kept as given: the reader checks kinds
  // and lengths, not ranges.
  EXPECT_EQ(deserialize_color(json::parse(R"({"mode": "Lab", "c": [-1, 5, 0, 0], "alpha": 2})")),
            json::parse(R"({"mode": "Lab", "c": [-1.0, 5.0, 0.0, 0.0], "alpha": 2.0})"));
}

TEST(ColorRecord, RefusesWithTheReadersText) {
  // A colour array that is too short is refused with the struct's name and its element count, one
  // that is too long with the general array text. The component array must hold exactly four
  // numbers, and null is not a number. A mode written as a map needs one key, and the value under
  // it must be null.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0, 0], "alpha": 1})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"mode": "Rgb", "c": {"r": 1}, "alpha": 1})",
       "invalid type: map, expected an array of length 4"},
      {R"({"mode": "Rgb", "c": [1, null, 0, 0], "alpha": 1})", "invalid type: null, expected f32"},
      {R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": "1"})",
       "invalid type: string \"1\", expected f32"},
      {R"({"mode": {"Lab": 1}, "c": [1, 0, 0, 0], "alpha": 1})",
       "invalid type: integer `1`, expected unit"},
      {R"({"mode": {}, "c": [1, 0, 0, 0], "alpha": 1})",
       "invalid value: map, expected map with a single key"},
      {R"({"mode": 3, "c": [1, 0, 0, 0], "alpha": 1})",
       "invalid type: integer `3`, expected string or map"},
      {R"(["Rgb", [0, 0, 0, 0]])", "invalid length 2, expected struct Color with 3 elements"},
      {R"(["Rgb", [0, 0, 0, 0], 1, 1])", "invalid length 4, expected fewer elements in array"},
      {"\"#ff0000\"", "invalid type: string \"#ff0000\", expected struct Color"},
  };
  // The whole text is compared, since callers see the reader's wording as it is.
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_color(json::parse(input)), HasErrorText(error)) << input;
}

} // namespace
