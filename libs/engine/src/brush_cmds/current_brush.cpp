/*
 * Reads go through accessors that put a default in place of a null brush or an absent preset list,
 * so callers get a usable value. Writes go through set_current_brush and edit_brush_preset_list,
 * which raise a revision counter along with the change; a write that goes round them leaves the
 * counter behind.
 */
#include "brush_cmds/current_brush.hpp"

#include "brush_cmds/brush_diff.hpp"

#include "engine/presets_startup.hpp"

#include "base/ascii.hpp"

#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace engine {

using nlohmann::json;

const json &default_brush_record() {
  // Built once, on the first call, by reading an empty object; later calls return the same record.
  static const json defaults = *settings::deserialize_brush_settings(json::object());
  return defaults;
}

const json &current_brush(const Engine &engine) {
  const json &brush = engine.brush.current.json();
  return brush.is_null() ? default_brush_record() : brush;
}

void set_current_brush(Engine &engine, json brush) {
  engine.brush.current = doc::JsonValue(std::move(brush));
  ++engine.brush.revision;
}

std::optional<json> brush_group_change(const Engine &engine) {
  if (!engine.brush.change_group)
    return std::nullopt;
  const json &before = engine.brush.change_group->before.json();
  return brush_settings_diff(before.is_null() ? default_brush_record() : before,
                             current_brush(engine));
}

const json &brush_preset_list(const Engine &engine) {
  static const json none = json::array();
  if (!engine.presets || !engine.presets->brushes.presets.json().is_array())
    return none;
  return engine.presets->brushes.presets.json();
}

json &edit_brush_preset_list(Engine &engine) {
  if (!engine.presets)
    engine.presets = preset_state_new();
  // After this an absent or non-array list is an empty array, so callers can search and append at
  // once.
  SharedJson &presets = engine.presets->brushes.presets;
  if (!presets.json().is_array())
    presets = SharedJson::array();
  ++engine.presets->brush_presets_revision;
  return presets.edit();
}

void upsert_brush_preset(Engine &engine, json preset) {
  // Copied before the preset is moved from below.
  const std::string name = preset.value("name", std::string());
  json &presets = edit_brush_preset_list(engine);
  const auto same = std::find_if(presets.begin(), presets.end(), [&](const json &p) {
    const auto it = p.find("name");
    return it != p.end() && it->is_string() &&
           base::ascii_iequals(it->get_ref<const std::string &>(), name);
  });
  if (same != presets.end())
    *same = std::move(preset);
  else
    presets.push_back(std::move(preset));
}

} // namespace engine
