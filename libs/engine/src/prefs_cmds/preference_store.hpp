#pragma once
// The engine's preferences and colour settings as JSON, and changing them by dotted path.
//
// The preference tree is the Preferences record written as JSON with the colour settings
// under "colorSettings". Setting a path validates the value by the path's rules, stores it in a
// copy of the record's JSON and reads the whole record back; only a copy that reads replaces
// the engine's record, so a refused value changes nothing. The messages are plain texts; the
// commands wrap them into their invalid-parameters errors.

#include "engine/engine.hpp"
#include "prefs_cmds/color_settings_check.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::prefs {

// The engine's Preferences record (canonical JSON), the defaults when none was installed.
nlohmann::json current_preferences(const Engine &engine);
// Replaces the record and the typed copies the engine reads; counts a revision.
void install_preferences(Engine &engine, nlohmann::json record);

nlohmann::json color_settings_json(const ColorSettings &settings);
[[nodiscard]] std::expected<ColorSettings, std::string>
color_settings_from_json(const nlohmann::json &value);

// The record's JSON with "colorSettings".
nlohmann::json preference_tree(const Engine &engine);
// A copy of the value at `path` in the record's JSON (no colour settings), or nothing.
std::optional<nlohmann::json> preference_at_path(const nlohmann::json &record,
                                                 std::string_view path);

// Checks one value against the rules of its path and stores it in `record`.
[[nodiscard]] std::expected<void, std::string>
set_preference_in(nlohmann::json &record, std::string_view path, nlohmann::json value);
// Sets one path of the engine's preferences or, under "colorSettings", of its colour settings;
// true when the colour settings were replaced.
[[nodiscard]] std::expected<bool, std::string>
set_preference(Engine &engine, std::string_view path, nlohmann::json value, bool check_colour);
// Puts the default value back at `path` of `record` (the empty path: the whole record).
[[nodiscard]] std::expected<void, std::string> reset_preferences(nlohmann::json &record,
                                                                 std::string_view path);

// Sets each (path, value) in order with `set_preference`, then checks changed colour settings;
// on any refusal both records are put back as they were and its message returned.
using PreferenceUpdates = std::vector<std::pair<std::string, nlohmann::json>>;
[[nodiscard]] std::expected<void, std::string>
set_preference_batch(Engine &engine, const PreferenceUpdates &updates);

// After the records changed: the text blending gamma from the colour settings, then the
// preferences pushed into the running engine.
void apply_changed_preferences(Engine &engine);

} // namespace engine::prefs
