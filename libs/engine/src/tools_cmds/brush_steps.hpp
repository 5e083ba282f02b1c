#pragma once
// The shortcut steps of the current brush: size and hardness one step down or up, and turning
// the tip by a number of degrees. Each builds a {"brush": {...}} edit and runs it through
// "tools.setBrush", so it is checked, answered and kept exactly like any other brush edit (it
// also ends a run of coalesced edits) and fails with that command's error.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

// Size: up by a quarter, at least 1 px; down by a fifth, at least 1 px; within 1..5000 px.
[[nodiscard]] EngineResult<nlohmann::json> step_brush_size(Engine &engine, bool increase);
// Hardness: the next quarter (0, 0.25, 0.5, 0.75, 1) from the nearest one.
[[nodiscard]] EngineResult<nlohmann::json> step_brush_hardness(Engine &engine, bool increase);
// "tools.rotateBrush" {"degrees": -360..360}: turns the tip anticlockwise; the angle stays
// within -180..180.
[[nodiscard]] EngineResult<nlohmann::json> rotate_brush(Engine &engine,
                                                        const nlohmann::json &params);

// The catalogue handlers of the four steps; their params are ignored.
[[nodiscard]] EngineResult<nlohmann::json> tools_decrease_brush_size(Engine &engine,
                                                                     const nlohmann::json &);
[[nodiscard]] EngineResult<nlohmann::json> tools_increase_brush_size(Engine &engine,
                                                                     const nlohmann::json &);
[[nodiscard]] EngineResult<nlohmann::json> tools_decrease_brush_hardness(Engine &engine,
                                                                         const nlohmann::json &);
[[nodiscard]] EngineResult<nlohmann::json> tools_increase_brush_hardness(Engine &engine,
                                                                         const nlohmann::json &);

} // namespace engine
