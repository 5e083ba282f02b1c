#pragma once
// "layer.layerStyle.createLayer": each enabled effect of a layer's style rendered into a pixel
// layer of its own, shadows and outer glows below the layer, inner effects and overlays above
// it and clipped to it; the layer keeps no effects. One history step.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> create_layers_from_style(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
