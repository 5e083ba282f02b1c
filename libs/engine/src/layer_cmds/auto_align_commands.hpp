#pragma once
// "edit.autoAlignLayers": the selected pixel layers registered to a reference layer and moved
// into place, pixels and layer masks together, in one step "Auto-Align Layers". Parameter
// errors are InvalidParams for "edit.autoAlignLayers".

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> auto_align_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
