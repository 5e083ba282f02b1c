#pragma once
// The handlers of the brush commands: reading the current brush, making a preset current, and
// listing, saving, updating and deleting brush presets. None of them needs or touches a
// document; every error is InvalidParams of the command ("invalid parameters for `{}`: {}").

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::brush_cmds {

// "brush.get": the current brush as its JSON object.
[[nodiscard]] EngineResult<nlohmann::json> brush_get(Engine &engine, const nlohmann::json &params);
// "brush.presets.setCurrent" {"name"}: records the name as the current brush's preset name (as
// the caller wrote it) without changing the brush; answers {"name"}.
[[nodiscard]] EngineResult<nlohmann::json> brush_set_current(Engine &engine,
                                                             const nlohmann::json &params);

// "brush.presets.list" {"full"?}: {"presets": [{name, builtin, size, hardness, tip}]}, each
// with its whole "brush" when "full" is true.
[[nodiscard]] EngineResult<nlohmann::json> brush_presets_list(Engine &engine,
                                                              const nlohmann::json &params);
// "brush.presets.save": the current brush (or "brush" merged over it) as a preset of that name,
// replacing one of the same name in its place; answers {"name", "count"}.
[[nodiscard]] EngineResult<nlohmann::json> brush_presets_save(Engine &engine,
                                                              const nlohmann::json &params);
// "brush.presets.update": new settings for the named preset (default: the one the current brush
// was picked from); answers {"name", "group"}.
[[nodiscard]] EngineResult<nlohmann::json> brush_presets_update(Engine &engine,
                                                                const nlohmann::json &params);
// "brush.presets.delete": removes every preset of the name; answers {"count"}.
[[nodiscard]] EngineResult<nlohmann::json> brush_presets_delete(Engine &engine,
                                                                const nlohmann::json &params);

// "brush.defineFromSelection" {"name"}: the darkness of the selected pixels of the active pixel
// layer as a sampled tip, saved as a preset of that name and made the current brush; answers
// {"name", "width", "height"} of the tip.
[[nodiscard]] EngineResult<nlohmann::json>
brush_define_from_selection(Engine &engine, const nlohmann::json &params);

} // namespace engine::brush_cmds
