#include "tools_cmds/set_brush.hpp"

#include "brush_cmds/brush_merge.hpp"
#include "brush_cmds/current_brush.hpp"
#include "brush_cmds/preset_pick.hpp"

#include "catalogue_ids.hpp"

#include "engine/preset_store.hpp"

#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kCommand = command_ids::tools_set_brush;

// The outcome of a pick, applied only once the whole edit has succeeded.
struct Pick {
  std::string name;
  std::optional<Rgba> colour;
};

bool is_true(const json &params, const char *key) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  return params.is_object() && it != params.end() && it->is_boolean() && it->get<bool>();
}

const std::string *text_at(const json &params, const char *key) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  return params.is_object() && it != params.end() && it->is_string()
             ? &it->get_ref<const std::string &>()
             : nullptr;
}

EngineResult<json> merged_and_checked(const json &brush, const json &patch) {
  auto merged = brush_from_params(brush, patch, kCommand);
  if (!merged)
    return merged;
  if (auto valid = validate_brush_record(*merged, kCommand); !valid)
    return std::unexpected(valid.error());
  return merged;
}

// The brush settings fields of the params: "brush", then the top-level fields over it.
EngineResult<json> apply_fields(json working, const json &params) {
  json rest = params.is_null() ? json::object() : params;
  if (rest.is_object()) {
    for (const char *key : {"preset", "reset", "coalesce"})
      rest.erase(key);
    if (const auto brush = rest.find("brush"); brush != rest.end()) {
      const json patch = *brush;
      rest.erase(brush);
      auto merged = merged_and_checked(working, patch);
      if (!merged)
        return merged;
      working = std::move(*merged);
    }
    if (rest.empty())
      return working;
  }
  return merged_and_checked(working, rest);
}

// The coalescing group after a successful edit: kept while the same "coalesce" text follows
// its own newest log record, started afresh under a new text, ended by any other edit.
void update_change_group(Engine &engine, const json &params, json before) {
  const std::string *text = text_at(params, "coalesce");
  if (text == nullptr || params.contains("preset") || params.contains("reset")) {
    engine.brush.change_group.reset();
    return;
  }
  auto &group = engine.brush.change_group;
  if (group && group->text == *text && !engine.command_log.empty()) {
    const CommandLogRecord &newest = engine.command_log.back();
    const json &logged = std::as_const(newest.params).json();
    if (newest.id == kCommand && logged.is_object() && text_at(logged, "coalesce") != nullptr &&
        *text_at(logged, "coalesce") == *text)
      return;
  }
  group = BrushChangeGroup{*text, doc::JsonValue(std::move(before))};
}

} // namespace

EngineResult<json> tools_set_brush(Engine &engine, const json &params) {
  const json &session = current_brush(engine);
  json working = session;
  std::optional<Pick> pick;
  if (const std::string *name = text_at(params, "preset")) {
    auto preset = find_brush_preset(engine, *name, kCommand);
    if (!preset)
      return std::unexpected(preset.error());
    working = picked_preset_brush(**preset, session);
    pick = Pick{*name, captured_preset_colour(**preset)};
  }
  const bool reset = is_true(params, "reset");
  if (reset)
    working = default_brush_record();
  auto edited = apply_fields(std::move(working), params);
  if (!edited)
    return std::unexpected(edited.error());
  if (auto resolved = resolve_brush_tip(engine, *edited); !resolved)
    return std::unexpected(invalid_params_error(std::string(kCommand), resolved.error()));

  if (reset) {
    engine.brush.preset.reset();
  } else if (pick) {
    engine.brush.preset = pick->name;
    if (pick->colour)
      engine.foreground = *pick->colour;
  }
  json before = session;
  set_current_brush(engine, std::move(*edited));
  update_change_group(engine, params, std::move(before));
  return settings::brush_to_json(current_brush(engine));
}

} // namespace engine
