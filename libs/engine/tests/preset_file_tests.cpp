// Reading an exported preset file before an import: the whole document reads or nothing does.

#include "preset_store/preset_file.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(PresetFileRead, RefusesAnythingButAWholePresetFile) {
  struct Case {
    json data;
    const char *error; // the start of the message; null: reads
  };
  const Case cases[] = {
      {json("{\"format\": "), "not a preset file: [json.exception.parse_error"},
      {json::parse(R"({"format": "lumivandre-presets", "brushes": [{"name": "Soft"}]})"),
       "not a preset file: missing field `brush`"},
      {json::parse(R"({"format": "lumivandre-presets", "toolPresets": 4})"),
       "not a preset file: invalid type: integer `4`"},
      {json(7), "not a preset file: invalid type: integer `7`, expected struct PresetFile"},
      {json::object(), "not a preset file (format ``)"},
      {json::parse(R"({"format": "Lumivandre-presets"})"),
       "not a preset file (format `Lumivandre-presets`)"},
      {json::parse(R"(["lumivandre-presets", 1, [], [], [], 6])"), "not a preset file: "},
      {json::parse(R"({"format": "lumivandre-presets", "version": 9})"), nullptr},
      {json(R"({"format": "lumivandre-presets", "brushes": [{"name": "Soft", "brush": {}}]})"),
       nullptr},
      {json::parse(R"(["lumivandre-presets"])"), nullptr},
  };
  for (const Case &c : cases) {
    const auto read = engine::read_preset_file(c.data);
    if (c.error == nullptr) {
      ASSERT_TRUE(read) << c.data.dump() << ": " << read.error();
      EXPECT_EQ((*read)["format"], "lumivandre-presets");
      EXPECT_TRUE((*read)["toolPresets"].is_array());
    } else {
      ASSERT_FALSE(read) << c.data.dump();
      EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
  }
}

// An imported text is outside input: numbers beyond a double, nesting past the parse limit,
// ill-formed UTF-8 and a cut-off file are all refused with the reader's reason, never thrown.
TEST(PresetFileRead, RefusesHostileTextWithItsReason) {
  struct Case {
    std::string text;
    const char *reason;
  };
  const std::string head = R"({"format": "lumivandre-presets", "version": )";
  const Case cases[] = {
      {head + "1e999}", "number overflow parsing '1e999'"},
      {head + "-1e999}", "number overflow parsing '-1e999'"},
      {head + std::string(10000, '['), "nested deeper than 127 levels"},
      {head + "\"\xff\xfe\"}", "invalid string: ill-formed UTF-8 byte"},
      {head + "1, \"brushes\": [{\"name\": \"So", "parse error"},
  };
  for (const Case &c : cases) {
    const auto read = engine::read_preset_file(json(c.text));
    ASSERT_FALSE(read) << c.reason;
    EXPECT_TRUE(read.error().starts_with("not a preset file: ")) << read.error();
    EXPECT_NE(read.error().find(c.reason), std::string::npos) << read.error();
  }
}

} // namespace
