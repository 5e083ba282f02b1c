#pragma once
// "layer.renameLayer": one layer's name replaced in one history step.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> rename_layer(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
