#pragma once
// The engine's preferences as the editor loads, saves and changes them.
//
// The editor hands the text of `preferences.json` to `load_preferences_json` once at start-up
// and writes `preferences_dialog_json` back whenever `Engine::preferences_revision` moved. A
// load refuses only text that is no JSON object; every other defect costs the one setting, which
// keeps its default and is reported in the returned list. `set_preference_values` is the batch
// behind "prefs.set": every path is checked and stored, or none is. All of these run on the
// engine's thread; they bring the text blending gamma and the running engine (histories, caches,
// plug-ins) in step with what they installed.

#include "engine/engine.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A stored setting the reader refused: its keys from the top of the document ("colorSettings"
// or "presets" first for those members; none when the whole document was set aside) and its
// value, unchanged.
struct DroppedSetting {
  std::vector<std::string> path;
  doc::JsonValue value;
};

// Installs a stored preferences document: its preferences, its "colorSettings" (when present)
// and its "presets". Fails with "preferences: {}" (the parser's message) or "preferences:
// expected a JSON object", and then changes nothing.
[[nodiscard]] std::expected<std::vector<DroppedSetting>, std::string>
load_preferences_json(Engine &engine, std::string_view text);

// The preferences written as JSON with "colorSettings": what "prefs.get" reads.
nlohmann::json preferences_json(const Engine &engine);

// The whole document to save as `preferences.json`: `preferences_json` with "version" 1 and the
// preset libraries under "presets".
nlohmann::json preferences_dialog_json(const Engine &engine);

// Sets every path of `values` (an object from dotted path to value) in key order, all or
// nothing: on the first refusal the preferences and colour settings are put back as they were
// and its message is returned ("invalid value for `{}`: {}", "unknown preference `{}`", ...).
[[nodiscard]] std::expected<void, std::string> set_preference_values(Engine &engine,
                                                                     const nlohmann::json &values);

// The text blending gamma the compositors use for a colour settings "blendTextGamma": clamped to
// 1.0..2.2, 1.45 for NaN or an infinity.
float text_blend_gamma(float blend_text_gamma) noexcept;

} // namespace engine
