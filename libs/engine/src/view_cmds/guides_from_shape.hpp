#pragma once
// "view.newGuidesFromShape": guides along the left edge, centre and right edge, and the top
// edge, centre and bottom edge, of a shape layer's path bounds (anchors and handles, so the
// bounds may exceed the outline), each skipped where a guide already lies within 0.01 px.
// Answers {"bounds": [x0, y0, x1, y1]}.

#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::view_cmds {

// "no document open"; "the active layer is not a shape layer" (also without an active layer).
[[nodiscard]] CheckResult check_active_shape_layer(const Engine &engine);

[[nodiscard]] EngineResult<nlohmann::json> new_guides_from_shape(Engine &engine,
                                                                 const nlohmann::json &params);

} // namespace engine::view_cmds
