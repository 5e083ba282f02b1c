#pragma once
// "layer.linkLayers": the selected layers become one new link group, or, when they already are
// one, leave it; afterwards no link group in the document has a single member.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> link_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
