// A bevel's optional contour and texture sections: null for none, every key required, numbers
// kept as given (the layer style commands own the limits), the readers' texts for each fault.

#include "settings/effect_bodies.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using settings::BodyResult;
using settings::deserialize_bevel_contour;
using settings::deserialize_bevel_texture;
using testing_support::HasErrorText;

// A function pointer per row lets the contour and texture readers share one table and one loop.
struct BevelSectionCase {
  BodyResult (*read)(const json &);
  const char *input;
  const char *expected; // the canonical record, or the error text when `fails`
  bool fails = false;
};

// Each section is given once as an object and once as an array, whose elements follow the field
// order: in the texture array 20 is the scale, 11 the depth and [3, 4] the phase. The texture
// object also carries an unknown "enabled" key, which must not appear in the result.
TEST(BevelSections, ReadBothFormsWithoutClamping) {
  const BevelSectionCase cases[] = {
      {deserialize_bevel_contour, R"({"anti_alias": false, "range": 0.5, "contour": "Linear"})",
       R"({"contour": "Linear", "range": 0.5, "anti_alias": false})"},
      {deserialize_bevel_contour, R"(["Linear", 0.5, false])",
       R"({"contour": "Linear", "range": 0.5, "anti_alias": false})"},
      {deserialize_bevel_contour, R"({"contour": "Linear", "range": 50, "anti_alias": true})",
       R"({"contour": "Linear", "range": 50.0, "anti_alias": true})"},
      {deserialize_bevel_texture,
       R"({"name": "Bubbles", "id": "Bubbles", "scale": 1, "depth": -2.5, "invert": false,
           "link": true, "phase": [0, 0], "enabled": 7})",
       R"({"name": "Bubbles", "id": "Bubbles", "scale": 1.0, "depth": -2.5, "invert": false,
           "link": true, "phase": [0.0, 0.0]})"},
      {deserialize_bevel_texture, R"(["Bubbles", "p1", 20, 11, true, false, [3, 4]])",
       R"({"name": "Bubbles", "id": "p1", "scale": 20.0, "depth": 11.0, "invert": true,
           "link": false, "phase": [3.0, 4.0]})"},
  };
  // Comparing parsed values ignores key order and treats 50 and 50.0 as equal, so the expected
  // records may be written in either number form.
  for (const auto &c : cases)
    EXPECT_EQ(c.read(json::parse(c.input)), json::parse(c.expected)) << c.input;
}

// Each input has one fault where possible, since the text names the first one met: "{}" lacks all
// three contour keys, yet the error mentions just `contour`.
TEST(BevelSections, RefuseWithTheReadersText) {
  // Holds the six other keys, so the missing phase is the sole reason to refuse it.
  const char *const texture_without_phase =
      R"({"name": "P", "id": "P", "scale": 1, "depth": 1, "invert": false, "link": true})";
  // Puts the given phase last in an otherwise valid array of seven, so an error can come from the
  // phase alone.
  const auto texture_with_phase = [](const char *phase) {
    return std::string(R"(["P", "P", 1, 1, false, true, )") + phase + "]";
  };
  // These strings need names because the table below stores their c_str() pointers; they must live
  // until the loop has run.
  const std::string phase_one = texture_with_phase("[1]");
  const std::string phase_three = texture_with_phase("[1, 2, 3]");
  const std::string phase_object = texture_with_phase(R"({"x": 1, "y": 2})");
  // Arrays that are too short and too long fail with different texts: two contour elements report
  // the 3 expected, while four report "fewer elements". The phase pair follows the same pattern
  // with one and three numbers.
  const BevelSectionCase cases[] = {
      {deserialize_bevel_contour, R"({"contour": "Linear", "range": 0.5})",
       "missing field `anti_alias`", true},
      {deserialize_bevel_contour, "{}", "missing field `contour`", true},
      {deserialize_bevel_contour, R"(["Linear", 0.5])",
       "invalid length 2, expected struct BevelContour with 3 elements", true},
      {deserialize_bevel_contour, R"(["Linear", 0.5, false, 1])",
       "invalid length 4, expected fewer elements in array", true},
      {deserialize_bevel_contour, R"({"contour": "Linear", "range": "50", "anti_alias": false})",
       "invalid type: string \"50\", expected f32", true},
      {deserialize_bevel_contour, R"({"contour": "Linear", "range": 0.5, "anti_alias": 1})",
       "invalid type: integer `1`, expected a boolean", true},
      {deserialize_bevel_contour, R"({"contour": null, "range": 0.5, "anti_alias": false})",
       "invalid type: null, expected string or map", true},
      {deserialize_bevel_contour, "true",
       "invalid type: boolean `true`, expected struct BevelContour", true},
      {deserialize_bevel_texture, texture_without_phase, "missing field `phase`", true},
      {deserialize_bevel_texture, phase_one.c_str(), "invalid length 1, expected a tuple of size 2",
       true},
      {deserialize_bevel_texture, phase_three.c_str(),
       "invalid length 3, expected fewer elements in array", true},
      {deserialize_bevel_texture, phase_object.c_str(),
       "invalid type: map, expected a tuple of size 2", true},
      {deserialize_bevel_texture, "\"Bubbles\"",
       "invalid type: string \"Bubbles\", expected struct BevelTexture", true},
  };
  for (const auto &c : cases)
    EXPECT_THAT(c.read(json::parse(c.input)), HasErrorText(c.expected)) << c.input;
}

} // namespace
