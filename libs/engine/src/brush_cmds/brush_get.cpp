/*
 * Reads the current brush out as JSON and lets a preset name be attached to it; attaching changes
 * only the name and revision in the engine's brush state.
 */
#include "brush_cmds/brush_handlers.hpp"

#include "brush_cmds/current_brush.hpp"
#include "brush_cmds/preset_pick.hpp"

#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

namespace engine::brush_cmds {

using nlohmann::json;

EngineResult<json> brush_get(Engine &engine, const json &) {
  return settings::brush_to_json(current_brush(engine));
}

EngineResult<json> brush_set_current(Engine &engine, const json &params) {
  constexpr std::string_view command = "brush.presets.setCurrent";
  auto name = named_preset_param(engine, params, command);
  if (!name)
    return std::unexpected(name.error());
  engine.brush.preset = *name;
  // Reached only once the name is accepted, so a failed call leaves the revision alone.
  ++engine.brush.revision;
  return json{{"name", *name}};
}

} // namespace engine::brush_cmds
