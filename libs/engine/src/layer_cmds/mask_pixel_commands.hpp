#pragma once
// Layer masks made from or folded into pixels: Hide Selection (a mask hiding the selected
// area), From Transparency (the layer's alpha moved into a new mask) and Apply (the mask
// multiplied into the layer's alpha and removed). One history step each.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> mask_hide_selection(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_from_transparency(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_apply(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
