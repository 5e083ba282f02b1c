#pragma once
// "layer.lockLayers": the lock flags of every selected layer set in one step, or lock-all
// toggled when no flag is given.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> lock_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
