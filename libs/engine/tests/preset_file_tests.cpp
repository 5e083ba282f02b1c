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

} // namespace
