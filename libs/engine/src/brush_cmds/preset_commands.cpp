/*
 * Lists, saves, updates and deletes brush presets. The writing commands read and check their
 * parameters first, and only then call edit_brush_preset_list or upsert_brush_preset, so a failed
 * command changes neither the list nor its counter. Names are matched with ASCII case ignored.
 * engine.brush.preset links the current brush to a preset by name; save sets it and delete clears
 * it, and both then raise the brush revision so that the link is kept with the last brush.
 */
#include "brush_cmds/brush_handlers.hpp"

#include "brush_cmds/brush_merge.hpp"
#include "brush_cmds/current_brush.hpp"
#include "brush_cmds/preset_pick.hpp"

#include "engine/preset_store.hpp"

#include "base/ascii.hpp"
#include "settings/brush_settings.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace engine::brush_cmds {
namespace {

using nlohmann::json;

// A boolean parameter: its value when it is a boolean, else the fallback.
bool flag_param(const json &params, const char *key, bool fallback) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  return params.is_object() && it != params.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The settings a save or an update stores: "brush" merged over the current brush, or the
// current brush as it is when "brush" is not an object.
EngineResult<json> settings_param(const Engine &engine, const json &params,
                                  std::string_view command) {
  const auto it = params.is_object() ? params.find("brush") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_object())
    return current_brush(engine);
  // The patch goes over the current brush, not over the stored preset, even for an update:
  // {"size":20} stores the current brush at size 20.
  return brush_from_params(current_brush(engine), *it, command);
}

bool named(const json &preset, std::string_view name) {
  const auto it = preset.find("name");
  return it != preset.end() && it->is_string() &&
         base::ascii_iequals(it->get_ref<const std::string &>(), name);
}

// Tells the kinds apart by JSON type: a string tip, or none, is round, and any other value is
// sampled.
std::string tip_kind(const json &brush) {
  const auto tip = brush.find("tip");
  return tip == brush.end() || tip->is_string() ? "round" : "sampled";
}

json listed_preset(const Engine &engine, const json &preset, bool full) {
  // value() returns a new object here; binding it to a const reference keeps it alive to the end
  // of the function.
  const json &settings = preset.value("brush", json::object());
  const json written = settings::brush_to_json(settings);
  json entry = {{"name", preset.value("name", std::string())},
                {"builtin", preset.value("builtin", false)},
                {"size", written.value("size", json())},
                {"hardness", written.value("hardness", json())},
                {"tip", tip_kind(settings)}};
  if (full) {
    // Resolved in a copy, so listing with "full" leaves the engine's own list holding its stored
    // references.
    json loaded = settings;
    // A tip that does not load stays the stored reference it is.
    (void)resolve_brush_tip(engine, loaded);
    entry["brush"] = settings::brush_to_json(loaded);
  }
  return entry;
}

} // namespace

EngineResult<json> brush_presets_list(Engine &engine, const json &params) {
  const bool full = flag_param(params, "full", false);
  json presets = json::array();
  for (const json &preset : brush_preset_list(engine))
    presets.push_back(listed_preset(engine, preset, full));
  return json{{"presets", std::move(presets)}};
}

EngineResult<json> brush_presets_save(Engine &engine, const json &params) {
  constexpr std::string_view command = "brush.presets.save";
  auto name = preset_name_param(params, command);
  if (!name)
    return std::unexpected(name.error());
  auto settings = settings_param(engine, params, command);
  if (!settings)
    return std::unexpected(settings.error());
  const bool color = flag_param(params, "color", false);
  // Written into the stored settings only; the current brush does not take on the colour. The same
  // flag goes into "captures", which decides whether a later pick uses it.
  if (color)
    (*settings)["color"] = {engine.foreground[0], engine.foreground[1], engine.foreground[2],
                            engine.foreground[3]};
  json preset = {{"name", *name},
                 {"brush", std::move(*settings)},
                 {"builtin", false},
                 {"group", ""},
                 {"folder", json::array()},
                 {"captures",
                  {{"size", flag_param(params, "captureSize", true)},
                   {"toolSettings", flag_param(params, "toolSettings", true)},
                   {"color", color}}}};
  // Replaces a preset of the same name whole, in its old position: its group and folder become
  // empty and its captures are those given now.
  upsert_brush_preset(engine, std::move(preset));
  const std::size_t count = brush_preset_list(engine).size();
  engine.brush.preset = *name;
  // The current settings are unchanged, but the preset link is new, and refresh_brush_state looks
  // only at the revision.
  ++engine.brush.revision;
  return json{{"name", *name}, {"count", count}};
}

EngineResult<json> brush_presets_update(Engine &engine, const json &params) {
  constexpr std::string_view command = "brush.presets.update";
  std::string name;
  // A null name counts as not given and falls back to the linked preset; any other value that is
  // not a string fails as a missing name.
  if (params.is_object() && params.contains("name") && !params["name"].is_null()) {
    auto given = preset_name_param(params, command);
    if (!given)
      return std::unexpected(given.error());
    name = std::move(*given);
  } else if (engine.brush.preset) {
    name = *engine.brush.preset;
  } else {
    return std::unexpected(invalid_params_error(std::string(command),
                                                "the current brush was not picked from a preset"));
  }
  auto settings = settings_param(engine, params, command);
  if (!settings)
    return std::unexpected(settings.error());
  // Looked up before the list is opened for editing, because opening it raises the change counter
  // even if nothing is then written.
  if (auto found = find_brush_preset(engine, name, command); !found)
    return std::unexpected(found.error());
  json &presets = edit_brush_preset_list(engine);
  // Dereferenced without an end test, so it depends on the lookup above having found the name.
  json &preset =
      *std::find_if(presets.begin(), presets.end(), [&](const json &p) { return named(p, name); });
  // Only the settings and the builtin mark change; name, group, folder and captures stay.
  preset["brush"] = std::move(*settings);
  preset["builtin"] = false;
  // The reply gives the stored spelling: updating "soft round" can return "Soft Round".
  return json{{"name", preset.value("name", std::string())},
              {"group", preset.value("group", std::string())}};
}

EngineResult<json> brush_presets_delete(Engine &engine, const json &params) {
  constexpr std::string_view command = "brush.presets.delete";
  auto name = named_preset_param(engine, params, command);
  if (!name)
    return std::unexpected(name.error());
  json &presets = edit_brush_preset_list(engine);
  json kept = json::array();
  // Drops every preset whose name matches, not just the first, and keeps the order of the others.
  for (json &preset : presets)
    if (!named(preset, *name))
      kept.push_back(std::move(preset));
  presets = std::move(kept);
  // Only the link goes; the brush settings stay current, and the last brush is then kept with a
  // null preset.
  if (engine.brush.preset && base::ascii_iequals(*engine.brush.preset, *name)) {
    engine.brush.preset.reset();
    ++engine.brush.revision;
  }
  return json{{"count", presets.size()}};
}

} // namespace engine::brush_cmds
