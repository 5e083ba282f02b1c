// The transfer, smoothing, mixer and section-lock records inside a brush: their defaults, arrays
// that stop early, case-sensitive keys, numbers kept unclamped, and the refusals from a parsed
// value and from JSON text.

#include "settings/brush_settings.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
using settings::deserialize_brush_settings;
using settings::deserialize_brush_settings_stream;
using testing_support::HasErrorText;

// The `section` of a brush whose only key is `section`, read from a parsed value.
json brush_section_of(const char *section, const char *value) {
  const json given = json::parse(std::string(R"({")") + section + R"(": )" + value + "}");
  auto read = deserialize_brush_settings(given);
  EXPECT_TRUE(read) << value << ": " << (read ? "" : read.error().text);
  return read ? (*read)[section] : json();
}

std::string all_locks(int count) {
  std::string array = "[";
  for (int i = 0; i < count; ++i)
    array += i == 0 ? "true" : ",true";
  return array + "]";
}

TEST(BrushOptionSections, DefaultsAndShortArrays) {
  const json dynamic_default = brush_section_of("transfer", "{}")["opacity"];
  struct SectionCase {
    const char *section;
    const char *value;
    const char *expected;
  };
  const SectionCase cases[] = {
      {"smoothing", "{}",
       R"({"enabled": true, "amount": 0.0, "pulledString": false, "catchUp": true,
           "catchUpOnEnd": true, "adjustForZoom": true})"},
      {"smoothing", "[false]",
       R"({"enabled": false, "amount": 0.0, "pulledString": false, "catchUp": true,
           "catchUpOnEnd": true, "adjustForZoom": true})"},
      {"smoothing", R"({"amount": 2})",
       R"({"enabled": true, "amount": 2.0, "pulledString": false, "catchUp": true,
           "catchUpOnEnd": true, "adjustForZoom": true})"},
      {"mixer", "{}",
       R"({"wet": 0.5, "load": 0.5, "mix": 0.5, "flow": 1.0, "sampleAllLayers": false})"},
      {"mixer", "[1, 0.25]",
       R"({"wet": 1.0, "load": 0.25, "mix": 0.5, "flow": 1.0, "sampleAllLayers": false})"},
      {"mixer", R"({"Flow": 0, "wet": 80})",
       R"({"wet": 80.0, "load": 0.5, "mix": 0.5, "flow": 1.0, "sampleAllLayers": false})"},
      {"locks", "[false, true]",
       R"({"shapeDynamics": false, "scattering": true, "texture": false, "dualBrush": false,
           "colorDynamics": false, "transfer": false, "pose": false, "noise": false,
           "wetEdges": false, "buildUp": false, "smoothing": false, "protectTexture": false})"},
      {"locks", R"({"texture": true, "Transfer": true})",
       R"({"shapeDynamics": false, "scattering": false, "texture": true, "dualBrush": false,
           "colorDynamics": false, "transfer": false, "pose": false, "noise": false,
           "wetEdges": false, "buildUp": false, "smoothing": false, "protectTexture": false})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(brush_section_of(c.section, c.value), json::parse(c.expected))
        << c.section << " " << c.value;

  const json on = brush_section_of("transfer", R"({"enabled": true})");
  EXPECT_EQ(on["enabled"], true);
  for (const char *key : {"opacity", "flow", "wetness", "mix"})
    EXPECT_EQ(on[key], dynamic_default) << key;
  EXPECT_EQ(brush_section_of("locks", "[]"), brush_section_of("locks", "{}"));
  const json every_lock = brush_section_of("locks", all_locks(12).c_str());
  for (const auto &[key, flag] : every_lock.items())
    EXPECT_EQ(flag, true) << key;
}

TEST(BrushOptionSections, RefuseWithTheReadersText) {
  const std::string thirteen_locks = R"({"locks": )" + all_locks(13) + "}";
  const std::pair<std::string, const char *> parsed[] = {
      {R"({"transfer": {"opacity": null}})", "invalid type: null, expected struct Dynamic"},
      {R"({"transfer": 5})", "invalid type: integer `5`, expected struct Transfer"},
      {R"({"smoothing": {"amount": "0.5"}})", "invalid type: string \"0.5\", expected f32"},
      {R"({"smoothing": [true, 0, false, true, true, true, true]})",
       "invalid length 7, expected fewer elements in array"},
      {R"({"smoothing": "on"})", "invalid type: string \"on\", expected struct Smoothing"},
      {R"({"mixer": {"sampleAllLayers": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"mixer": null})", "invalid type: null, expected struct MixerSettings"},
      {R"({"locks": {"noise": null}})", "invalid type: null, expected a boolean"},
      {R"({"locks": true})", "invalid type: boolean `true`, expected struct SectionLocks"},
      {thirteen_locks, "invalid length 13, expected fewer elements in array"},
  };
  for (const auto &[input, error] : parsed)
    EXPECT_THAT(deserialize_brush_settings(json::parse(input)), HasErrorText(error)) << input;

  const std::pair<std::string, const char *> texts[] = {
      {thirteen_locks, "trailing characters at line 1 column 72"},
      {R"({"locks":[true,],"size":1})", "trailing comma at line 1 column 16"},
      {R"({"mixer":{"wet":1,"wet":0}})", "duplicate field `wet` at line 1 column 23"},
      {R"({"smoothing":[true,0,false,true,true,true,true]})",
       "trailing characters at line 1 column 43"},
  };
  for (const auto &[input, error] : texts)
    EXPECT_THAT(deserialize_brush_settings_stream(input), HasErrorText(error)) << input;
}

} // namespace
