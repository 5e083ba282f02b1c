#pragma once
// Brush settings records and brush presets for the brush command tests.

#include "brush_cmds/brush_merge.hpp"

#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"

#include "settings/brush_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace brush_test {

using nlohmann::json;

// Two 16-bit samples, 0 and 65535.
inline constexpr const char *kTwoSamples = "AAD//w==";

inline json gray_tile() { return {{"width", 2}, {"height", 1}, {"data", kTwoSamples}}; }
inline json sampled_tip() { return {{"sampled", gray_tile()}}; }
inline json stored_tip(const char *key) {
  return {{"stored", {{"key", key}, {"width", 2}, {"height", 1}, {"preview", gray_tile()}}}};
}

// The brush settings record that `fields` describe, the rest at the defaults.
inline json brush_record(const json &fields = json::object()) {
  auto read = settings::deserialize_brush_settings(fields.is_null() ? json::object() : fields);
  EXPECT_TRUE(read) << (read ? "" : read.error().text);
  return read ? *read : json();
}

inline json brush_preset(const char *name, const json &fields, const json &captures = json()) {
  json preset = {{"name", name},
                 {"brush", brush_record(fields)},
                 {"builtin", false},
                 {"group", "Mine"},
                 {"folder", json::array()},
                 {"captures", {{"size", true}, {"toolSettings", true}, {"color", false}}}};
  if (captures.is_object())
    preset["captures"].update(captures);
  return preset;
}

} // namespace brush_test
