#pragma once
// Mask All Objects: a new layer mask that reveals what Select Subject finds in the layer's own
// pixels (or, for any layer without pixels of its own, in the composited document) and hides
// the rest. The selection is neither used nor changed; one "Mask All Objects" step.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> mask_all_objects(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
