// The named effect body readers and writers: each reads as the effect reader does for that
// body, writes what the effect writer gives, lists keys sorted with floats widened, and what it
// writes reads back as the same record.

#include "settings/effect_bodies.hpp"
#include "settings/effect_records.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// The 0.1 is there on purpose: it has no exact float form, so after reading it shows up as
// 0.10000000149011612 and reveals whether the value went through a float.
const char *const kBodyColour = R"({"mode": "Rgb", "c": [1, 0.1, 0, 0], "alpha": 1})";
const char *const kBodyGradient = R"({"stops": [[0, {"mode": "Rgb", "c": [1, 0, 0, 0],
    "alpha": 1}]], "opacity_stops": [[0, 1]], "style": "Radial", "angle": 90, "scale": 1,
    "reverse": false, "align": true, "offset": [0, 0.5]})";

// A complete shadow body in object form. Its custom contour has no "corners", which lets the test
// below check that the writer does not add the key.
json body_shadow() {
  return json::parse(R"({"common": {"enabled": true, "blend": "Multiply", "opacity": 0.1},
      "color": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}, "angle": 120,
      "use_global_light": true, "distance": 5, "spread": 0, "size": 5,
      "contour": {"Custom": {"name": "Cone", "points": [{"input": 0, "output": 1}]}},
      "anti_alias": false, "noise": 0, "knocks_out": true})");
}

// A complete glow body with a pattern as its paint. ReadersRefuseAsTheEffectReaderDoes also takes
// its values one by one to build an array form.
json body_glow() {
  return json::parse(R"({"common": {"enabled": true, "blend": "Screen", "opacity": 0.75},
      "paint": {"Pattern": {"name": "Bubbles", "id": "p1", "scale": 2}},
      "technique": "Precise", "spread": 0, "size": 5, "contour": "Linear", "anti_alias": false,
      "range": 0.5, "jitter": 0, "noise": 0.1, "source": "Edge"})");
}

// nlohmann's default object keeps its keys sorted, so the names come out in alphabetical order
// whatever order the text had.
std::vector<std::string> keys_of(const json &object) {
  std::vector<std::string> keys;
  for (const auto &[key, value] : object.items())
    keys.push_back(key);
  return keys;
}

TEST(EffectBodies, ShadowAndGlowEntriesMatchTheEffectWriterAndReadBack) {
  using Reader = BodyResult (*)(const json &);
  using Writer = json (*)(std::string_view, const json &);
  // `kind` is both the name passed to the writer and the key its result is stored under. An empty
  // `keys` means that the key list is not compared.
  struct Case {
    const char *kind;
    json body;
    Reader read;
    Writer write;
    std::vector<std::string> keys;
  };
  // The two shadows share one reader and writer, as do the two glows, so the kind's name is what
  // tells the entries apart. Key lists are given once per shared writer.
  const Case cases[] = {
      {"DropShadow",
       body_shadow(),
       deserialize_shadow,
       shadow_variant_to_json,
       {"angle", "anti_alias", "color", "common", "contour", "distance", "knocks_out", "noise",
        "size", "spread", "use_global_light"}},
      {"InnerShadow", body_shadow(), deserialize_shadow, shadow_variant_to_json, {}},
      {"OuterGlow",
       body_glow(),
       deserialize_glow,
       glow_variant_to_json,
       {"anti_alias", "common", "contour", "jitter", "noise", "paint", "range", "size", "source",
        "spread", "technique"}},
      {"InnerGlow", body_glow(), deserialize_glow, glow_variant_to_json, {}},
  };
  for (const Case &c : cases) {
    const auto body = c.read(c.body);
    ASSERT_TRUE(body) << c.kind << ": " << body.error().text;
    // Wraps the bare body as {"DropShadow": {...}}, or the like for the other kinds, to get the
    // general effect reader's result for the same input.
    const json entry = *deserialize_effect(json{{c.kind, c.body}});
    EXPECT_EQ((*body), entry[c.kind]) << c.kind;
    const json written = c.write(c.kind, *body);
    // Both writers must agree on the whole entry, including the outer key that names the kind.
    EXPECT_EQ(written, serialize_effect(entry)) << c.kind;
    // The body reader takes the part under the kind's key, not the entry around it.
    EXPECT_EQ(c.read(written[c.kind]), *body) << c.kind;
    if (!c.keys.empty()) {
      EXPECT_EQ(keys_of(written[c.kind]), c.keys) << c.kind;
    }
  }
  const json shadow = *deserialize_shadow(body_shadow());
  const json written = shadow_variant_to_json("DropShadow", shadow)["DropShadow"];
  // Compares text rather than values, so it also pins the key order and the widened digits: 0.1
  // must be written as 0.10000000149011612.
  EXPECT_EQ(written["common"].dump(),
            R"({"blend":"Multiply","enabled":true,"opacity":0.10000000149011612})");
  // An absent "corners" stays absent, instead of being written as null or an empty list.
  EXPECT_FALSE(written["contour"]["Custom"].contains("corners"));
}

TEST(EffectBodies, ReadersRefuseAsTheEffectReaderDoes) {
  // Collects the glow's values by position but leaves out the last, "source", which gives 10 of
  // the 11 elements.
  json short_glow = json::array();
  for (const char *key : {"common", "paint", "technique", "spread", "size", "contour", "anti_alias",
                          "range", "jitter", "noise"})
    short_glow.push_back(body_glow()[key]);
  json no_knockout = body_shadow();
  no_knockout.erase("knocks_out");
  json extra = body_shadow();
  extra["layer"] = 3;
  // The unknown "layer" key changes nothing in the result.
  EXPECT_EQ(deserialize_shadow(extra), deserialize_shadow(body_shadow()));
  EXPECT_THAT(deserialize_shadow(no_knockout), HasErrorText("missing field `knocks_out`"));
  EXPECT_THAT(deserialize_glow(short_glow),
              HasErrorText("invalid length 10, expected struct Glow with 11 elements"));
  // A body reader expects the body itself, so the name of an effect kind is refused as a plain
  // string.
  EXPECT_THAT(deserialize_shadow(json("DropShadow")),
              HasErrorText("invalid type: string \"DropShadow\", expected struct Shadow"));
  EXPECT_THAT(deserialize_float_pair(json::parse("[1, 2, 3]")),
              HasErrorText("invalid length 3, expected fewer elements in array"));
  // Both numbers go through a float: 1 is exact, 0.1 is not.
  EXPECT_EQ(*deserialize_float_pair(json::parse("[1, 0.1]")),
            json::parse("[1.0, 0.10000000149011612]"));
  // Null is a valid value for these two and means the bevel has no such part; it reads as null,
  // not as an error.
  EXPECT_EQ(*deserialize_bevel_contour(nullptr), nullptr);
  EXPECT_EQ(*deserialize_bevel_texture(nullptr), nullptr);
  EXPECT_THAT(deserialize_fx_common(json::parse(R"([true, "Normal"])")),
              HasErrorText("invalid length 2, expected struct FxCommon with 3 elements"));
  EXPECT_THAT(deserialize_color(json::parse(R"({"mode": "Rgb", "c": [0, 0, 0, 0]})")),
              HasErrorText("missing field `alpha`"));
}

TEST(EffectBodies, SubRecordWritersRoundTrip) {
  using Reader = BodyResult (*)(const json &);
  using Writer = json (*)(const json &);
  // Matched by index with `texts` below, so the two arrays must be kept in the same order and
  // length.
  const std::pair<Reader, Writer> values[] = {
      {deserialize_color, color_to_json_value},
      {deserialize_gradient, gradient_to_json},
      {deserialize_fx_common, fx_common_to_json},
  };
  const char *const texts[] = {kBodyColour, kBodyGradient,
                               R"({"enabled": false, "blend": "Overlay", "opacity": 1})"};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const auto read = values[i].first(json::parse(texts[i]));
    ASSERT_TRUE(read) << texts[i] << ": " << read.error().text;
    // Read from the inside out: the record is written, the result is read again, and that must
    // equal the first reading.
    EXPECT_EQ(values[i].first(values[i].second(*read)), *read) << texts[i];
  }
  const json colour = *deserialize_color(json::parse(kBodyColour));
  EXPECT_EQ(color_to_json_value(colour).dump(),
            R"({"alpha":1.0,"c":[1.0,0.10000000149011612,0.0,0.0],"mode":"Rgb"})");
  // Infinity cannot be written in JSON text, so it is set in a record that has already been read.
  json odd = colour;
  odd["alpha"] = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(color_to_json_value(odd)["alpha"].is_null());
}

// Unlike the writers above, these return nothing: each puts one key into an object the caller
// owns.
TEST(EffectBodies, FieldWritersAddTheirKeys) {
  using Reader = BodyResult (*)(const json &);
  const json texture = json::parse(R"({"name": "Rock", "id": "r1", "scale": 1, "depth": 0.5,
      "invert": false, "link": true, "phase": [0, 0.1]})");
  const json bevel_contour = json::parse(R"({"contour": "Linear", "range": 1,
      "anti_alias": true})");
  const json path = json::parse(R"({"subpaths": [{"closed": true, "knots": [{"anchor":
      {"x": 1, "y": 2}, "in_ctrl": {"x": 1, "y": 2}, "out_ctrl": {"x": 1, "y": 2}}]}]})");
  struct Case {
    const char *key;
    json given;
    Reader read;
    void (*write)(json &, const json &);
  };
  // The null rows check that an absent contour or texture is still written, as a key holding null.
  // The path row has a reader that returns its input, so it compares the written path with the
  // given one directly.
  const Case cases[] = {
      {"paint", json{{"Color", json::parse(kBodyColour)}}, deserialize_fx_paint,
       write_fx_paint_field},
      {"paint", json{{"Gradient", json::parse(kBodyGradient)}}, deserialize_fx_paint,
       write_fx_paint_field},
      {"contour", bevel_contour, deserialize_bevel_contour, write_bevel_contour_field},
      {"contour", nullptr, deserialize_bevel_contour, write_bevel_contour_field},
      {"texture", texture, deserialize_bevel_texture, write_bevel_texture_field},
      {"texture", nullptr, deserialize_bevel_texture, write_bevel_texture_field},
      {"path", path, [](const json &v) -> BodyResult { return v; }, write_shape_path_field},
  };
  for (const Case &c : cases) {
    const auto read = c.read(c.given);
    ASSERT_TRUE(read) << c.given << ": " << read.error().text;
    // Starts with a key of its own, so the size of 2 below means that the writer added one key and
    // did not replace the object.
    json object = {{"kept", 1}};
    c.write(object, *read);
    ASSERT_EQ(object.size(), 2u) << c.key;
    EXPECT_EQ(c.read(object[c.key]), *read) << c.given;
  }
  json bevel = json::object();
  write_bevel_texture_field(bevel, *deserialize_bevel_texture(texture));
  // The phase pair is held as floats too, so its 0.1 comes out widened.
  EXPECT_EQ(bevel["texture"]["phase"], json::parse("[0.0, 0.10000000149011612]"));

  // This contour does have "corners", the counterpart to the shadow test where they are absent. An
  // empty list of points is accepted.
  const json custom = *deserialize_contour(
      json::parse(R"({"Custom": {"name": "Ring", "points": [], "corners": [true]}})"));
  json holder = json::object();
  // This writer is told its key, so one object can hold both a "gloss_contour" and a "contour".
  write_contour_field(holder, "gloss_contour", custom);
  EXPECT_EQ(holder["gloss_contour"]["Custom"]["corners"], json::array({true}));
  // The map form {"Linear": null} is accepted on reading but written back as the short string.
  write_contour_field(holder, "contour", *deserialize_contour(json::parse(R"({"Linear": null})")));
  EXPECT_EQ(holder["contour"], "Linear");
}

} // namespace
