// Shadow and glow records as written and read back: every field required and checked in
// declaration order, the written key order, custom contours without corner flags and
// non-finite numbers written as null.

#include "settings/effect_records.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// Runs effect records, each an object with a single key naming the effect, through
// deserialize_effect and serialize_effect. Two complete, valid bodies are the starting point; each
// case copies one and changes or removes what it tests, so a failure points at that change.
// glow_list gives the same glow as a bare array, where position stands in for the field name. The
// round trips start from a record that has already been read, since reading can fill in parts the
// input left out.
json glow_body() {
  return json::parse(R"({"common": {"enabled": true, "blend": "Screen", "opacity": 0.75},
      "paint": {"Color": {"mode": "Rgb", "c": [1, 1, 0, 0], "alpha": 1}},
      "technique": "Precise", "spread": 0, "size": 5, "contour": "Linear", "anti_alias": false,
      "range": 0.5, "jitter": 0, "noise": 0.1, "source": "Edge"})");
}

json shadow_body() {
  return json::parse(R"({"common": {"enabled": true, "blend": "Multiply", "opacity": 0.75},
      "color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, "angle": 120,
      "use_global_light": true, "distance": 5, "spread": 0, "size": 5, "contour": "Linear",
      "anti_alias": false, "noise": 0, "knocks_out": true})");
}

// The glow's values in declaration order, cut to or padded up to `count`.
json glow_list(std::size_t count) {
  const json body = glow_body();
  json list = json::array();
  // The order is spelled out because a json object iterates its keys alphabetically, which would
  // put anti_alias first instead of common.
  for (const char *key : {"common", "paint", "technique", "spread", "size", "contour", "anti_alias",
                          "range", "jitter", "noise", "source"})
    list.push_back(body[key]);
  // The min keeps the erase start inside the list: a count of 10 drops source, while 12 erases
  // nothing and leaves the loop below to add one 0.
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size())), list.end());
  while (list.size() < count)
    list.push_back(0);
  return list;
}

json without(json body, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    body.erase(key);
  return body;
}

TEST(EffectWriter, ShadowsAndGlowsNeedEveryField) {
  // Where two fields are missing, the one declared first is reported: angle, although noise is
  // listed first here.
  const std::pair<json, const char *> cases[] = {
      {json{{"DropShadow", without(shadow_body(), {"knocks_out"})}}, "missing field `knocks_out`"},
      {json{{"InnerShadow", without(shadow_body(), {"noise", "angle"})}}, "missing field `angle`"},
      {json{{"OuterGlow",
             [] {
               json g = glow_body();
               g["technique"] = "softer";
               return g;
             }()}},
       "unknown variant `softer`, expected `Softer` or `Precise`"},
      {json{{"InnerGlow",
             [] {
               // A variant may also be written as an object keyed by its name, but Precise carries
               // no data, so 1 is refused and null, tried further down, is accepted.
               json g = glow_body();
               g["technique"] = {{"Precise", 1}};
               return g;
             }()}},
       "invalid type: integer `1`, expected unit"},
      {json{{"OuterGlow", glow_list(10)}},
       "invalid length 10, expected struct Glow with 11 elements"},
      {json{{"OuterGlow", glow_list(12)}}, "invalid length 12, expected fewer elements in array"},
      {json{{"DropShadow", "x"}}, "invalid type: string \"x\", expected struct Shadow"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_effect(input), HasErrorText(error)) << input;
  // An unknown key is ignored, so the result must equal that of the plain body.
  json extra = shadow_body();
  extra["layer"] = 3;
  EXPECT_EQ(deserialize_effect(json{{"DropShadow", extra}}),
            deserialize_effect(json{{"DropShadow", shadow_body()}}));
  json keyed = glow_body();
  keyed["technique"] = {{"Precise", nullptr}};
  EXPECT_EQ((*deserialize_effect(json{{"OuterGlow", keyed}}))["OuterGlow"]["technique"], "Precise");
}

TEST(EffectWriter, WrittenFormsReadBack) {
  const json glow = *deserialize_effect(json{{"OuterGlow", glow_body()}});
  const json written = serialize_effect(glow);
  EXPECT_EQ(deserialize_effect(written), glow);
  const std::string text = written["OuterGlow"].dump();
  // The written keys are sorted, so anti_alias comes before common although common is declared
  // first.
  EXPECT_LT(text.find("\"anti_alias\""), text.find("\"common\""));
  EXPECT_LT(text.find("\"size\""), text.find("\"source\""));

  json custom = shadow_body();
  custom["contour"] = {{"Custom", {{"name", "Cone"}, {"points", {{0, 0}, {1, 1}}}}}};
  const json shadow = *deserialize_effect(json{{"DropShadow", custom}});
  // Reading adds an empty corners list and writing leaves it out again, so the second read
  // restores it and the records match.
  EXPECT_EQ(shadow["DropShadow"]["contour"]["Custom"]["corners"], json::array());
  const json shadow_written = serialize_effect(shadow);
  EXPECT_FALSE(shadow_written["DropShadow"]["contour"]["Custom"].contains("corners"));
  EXPECT_EQ(deserialize_effect(shadow_written), shadow);

  json odd = shadow;
  // In memory this is still a number; it becomes null only when written, and a size of null can't
  // be read back.
  odd["DropShadow"]["size"] = std::numeric_limits<double>::quiet_NaN();
  const json odd_written = serialize_effect(odd);
  EXPECT_TRUE(odd_written["DropShadow"]["size"].is_null());
  EXPECT_THAT(deserialize_effect(odd_written), HasErrorText("invalid type: null, expected f32"));
}

} // namespace
