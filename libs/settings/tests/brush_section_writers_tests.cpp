// The named writers of the brush option sections: each adds its key with what the record writer
// gives, the text writers write the Dynamic, mode and tip members compactly in declaration
// order, and what they write reads back as the same value.

#include "settings/brush_section_writers.hpp"
#include "settings/brush_settings.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/record_reader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using namespace settings;

using SectionWriter = void (*)(json &, const json &);

// Ties a section's key to its writer and a sample input, so two tests can run the same checks over
// the sections in the table.
struct SectionCase {
  const char *key;
  SectionWriter write;
  const char *changed; // a section value that differs from the default
};

// The samples name just a few members, and the reader fills in the rest before a writer sees them.
// A new section writer needs a row here to be covered by both loops. The `other` member in the
// `locks` row is unknown to the reader and is dropped.
const SectionCase kSectionCases[] = {
    {"shapeDynamics", serialize_brush_shape_dynamics,
     R"({"enabled": true, "size": {"jitter": 0.1, "control": "penPressure"}})"},
    {"scattering", serialize_brush_scattering, R"({"count": 0, "bothAxes": true})"},
    {"texture", serialize_brush_texture,
     R"({"mode": "height", "pattern": {"procedural": {"style": "dots", "size": 64, "seed": 7}}})"},
    {"dualBrush", serialize_brush_dual_brush,
     R"({"tip": {"sampled": {"width": 1, "height": 1, "data": [1]}}, "spacing": 0.1})"},
    {"colorDynamics", serialize_brush_color_dynamics, R"({"perTip": false, "purity": 0.5})"},
    {"transfer", serialize_brush_transfer, R"({"flow": {"control": "fade", "fadeSteps": 3}})"},
    {"pose", serialize_brush_pose, R"({"tiltX": 0.3, "overrideTilt": true})"},
    {"smoothing", serialize_brush_smoothing, R"({"enabled": false, "amount": 0.7})"},
    {"locks", serialize_brush_locks, R"({"texture": true, "other": 5})"},
    {"mixer", serialize_brush_mixer, R"({"wet": 0.1, "sampleAllLayers": true})"},
};

// The section under `key` of a brush read from {key: section}.
json brush_section_of(const char *key, const json &section) {
  // The nested braces build an object with the single member `key`, not an array, because the
  // inner list is a pair starting with a string. A failed read is recorded and a null value
  // returned, so the caller goes on and its own comparisons may fail as well.
  auto brush = deserialize_brush_settings(json{{key, section}});
  EXPECT_TRUE(brush) << key << ": " << (brush ? "" : brush.error().text);
  return brush ? (*brush)[key] : json();
}

TEST(BrushSectionWriters, EachSectionWriterAddsItsKeyAndReadsBack) {
  for (const SectionCase &c : kSectionCases) {
    // An empty object stands for the section's defaults, so each writer runs once on default
    // values and once on changed ones.
    for (const json &given : {json::object(), json::parse(c.changed)}) {
      const json section = brush_section_of(c.key, given);
      json object = json::object();
      // A member put there beforehand shows that the writer adds to the object it is given. A
      // writer that replaced the whole object would lose `before` and fail the size check.
      object["before"] = 1;
      c.write(object, section);
      ASSERT_EQ(object.size(), 2u) << c.key;
      EXPECT_EQ(object["before"], 1) << c.key;
      // The single writer must give the same value as the whole-brush writer does for that key,
      // otherwise a section would look different depending on the path it was written by.
      EXPECT_EQ(object[c.key], serialize_brush_settings(
                                   *deserialize_brush_settings(json{{c.key, section}}))[c.key])
          << c.key;
      EXPECT_EQ(brush_section_of(c.key, object[c.key]), section) << c.key;
    }
  }
}

// In a JSON value the keys come out sorted, since the library's default object is an ordered map,
// and 0.1 shows up as the double nearest to its 32-bit form. The text writer in the next test
// differs on both points.
TEST(BrushSectionWriters, DynamicValueListsItsKeysSortedWithFloatWidening) {
  const json dynamic = *read_value(dynamic_type(), json::parse(R"({"jitter": 0.1})"));
  json object = json::object();
  serialize_brush_dynamic(object, "depthJitter", dynamic);
  EXPECT_EQ(object.dump(),
            R"({"depthJitter":{"control":"off","curve":[[0.0,0.0],[1.0,1.0]],"fadeSteps":25,)"
            R"("jitter":0.10000000149011612,"minimum":0.0}})");
  EXPECT_EQ(*read_value(dynamic_type(), object["depthJitter"]), dynamic);
}

TEST(BrushSectionWriters, DynamicTextIsCompactInDeclarationOrder) {
  // The field writer emits just the member, so the caller supplies the surrounding braces.
  std::string out = "{";
  // The `true` marks the first member of an object, which gets no comma before it; the tip cases
  // below pass `false` and expect a leading comma.
  write_dynamic_field(out, true, "size", default_value(dynamic_type()));
  out += "}";
  EXPECT_EQ(out, R"({"size":{"jitter":0.0,"control":"off","fadeSteps":25,"minimum":0.0,)"
                 R"("curve":[[0.0,0.0],[1.0,1.0]]}})");
  // The curve is brought into range while reading. The output 2 at 0.5 is clamped to 1, and the
  // final 0 is then raised to 1 because the output may not fall from one point to the next.
  const json changed = *read_value(
      dynamic_type(), json::parse(R"({"jitter": 0.1, "curve": [[0, 0], [0.5, 2], [1, 0]]})"));
  std::string text;
  write_dynamic_field(text, true, "d", changed);
  EXPECT_EQ(text, R"("d":{"jitter":0.1,"control":"off","fadeSteps":25,"minimum":0.0,)"
                  R"("curve":[[0.0,0.0],[0.5,1.0],[1.0,1.0]]})");
  // Dropping four characters removes `"d":`, which leaves a complete JSON object for the reader.
  // Renaming the field means changing this offset.
  const auto back = read_json_text(dynamic_type(), text.substr(4));
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, changed);
}

TEST(BrushSectionWriters, ModeAndTipFieldsAsValuesAndText) {
  const json stored = json::parse(R"({"stored": {"key": "k1", "width": 1, "height": 1,
      "preview": {"width": 1, "height": 1, "data": "AAA="}}})");
  // Pairs a tip with its exact text, including the leading comma that a member after the first one
  // needs.
  struct TipCase {
    json tip;
    const char *text;
  };
  const TipCase tips[] = {
      {"round", R"(,"tip":"round")"},
      {stored, R"(,"tip":{"stored":{"key":"k1","width":1,"height":1,)"
               R"("preview":{"width":1,"height":1,"data":"AAA="}}})"},
  };
  // Each tip goes through both paths, as a JSON member and as text, and the JSON member must also
  // be accepted as the tip of a brush.
  for (const TipCase &c : tips) {
    json object = json::object();
    serialize_brush_tip(object, c.tip);
    EXPECT_EQ(object, json({{"tip", c.tip}}));
    std::string text;
    write_tip_field(text, false, c.tip);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(brush_section_of("tip", object["tip"]), c.tip);
  }
  json object = json::object();
  serialize_brush_combine_mode(object, "linearHeight");
  EXPECT_EQ(object, json({{"mode", "linearHeight"}}));
  std::string text;
  // The two calls show both comma rules side by side. The result repeats the key on purpose and is
  // only a fragment, not an object to be parsed.
  write_combine_mode_field(text, true, "colorBurn");
  write_combine_mode_field(text, false, "hardMix");
  EXPECT_EQ(text, R"("mode":"colorBurn","mode":"hardMix")");
}

// Checks that writing the sections one by one gives the same result as writing the brush in one
// go.
TEST(BrushSectionWriters, BrushToJsonIsBuiltFromTheSectionWriters) {
  // `square` is set because a brush without it is written without that key, as the last check
  // shows; the full key list below depends on it.
  const json brush = *deserialize_brush_settings(json::parse(R"({"square": true,
      "tip": {"sampled": {"width": 1, "height": 1, "data": [1]}}, "spacing": 0.1})"));
  const json written = brush_to_json(brush);
  std::vector<std::string> keys;
  // Iteration follows the sorted order of the JSON object, so the expected list is alphabetical
  // and says nothing about declaration order.
  for (const auto &[key, value] : written.items())
    keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "aliased",       "angle",          "background", "buildUp",    "buildUpRate",
                "color",         "colorDynamics",  "dualBrush",  "erase",      "flipX",
                "flipY",         "flow",           "hardness",   "locks",      "mixer",
                "mode",          "noise",          "opacity",    "pose",       "pressureOpacity",
                "pressureSize",  "protectTexture", "roundness",  "scattering", "seed",
                "shapeDynamics", "size",           "smoothing",  "spacing",    "spacingEnabled",
                "square",        "texture",        "tip",        "transfer",   "wetEdges"}));
  // Starting from the finished object, each section is removed and written again from the brush
  // value. Any difference between a section writer and the whole writer then shows up in the final
  // comparison.
  json assembled = written;
  for (const SectionCase &c : kSectionCases) {
    assembled.erase(c.key);
    c.write(assembled, brush[c.key]);
  }
  assembled.erase("tip");
  serialize_brush_tip(assembled, brush["tip"]);
  EXPECT_EQ(assembled, written);
  // The spacing was read as a 32-bit float, so the written double is the widened value and not
  // 0.1.
  EXPECT_EQ(written["spacing"].get<double>(), 0.10000000149011612);
  EXPECT_FALSE(brush_to_json(*deserialize_brush_settings(json::object())).contains("square"));
}

} // namespace
