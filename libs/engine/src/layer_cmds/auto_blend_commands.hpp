#pragma once
// "edit.autoBlendLayers": the selected pixel layers joined into one picture without
// flattening: each gets a new layer mask showing its part (panorama seams or, for a stack, the
// sharpest layer per pixel); seamless tones add a "Blended" layer above them and a stack can
// add a "Depth" layer; one step "Auto-Blend Layers". Parameter errors are InvalidParams for
// "edit.autoBlendLayers".

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> auto_blend_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
