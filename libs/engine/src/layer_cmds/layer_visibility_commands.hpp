#pragma once
// The handlers of the layer visibility and transparency-lock commands, for their rows.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

EngineResult<nlohmann::json> hide_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> show_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> toggle_lock_transparency(Engine &engine, const nlohmann::json &params);

// Shows one layer alone, or restores what the layers showed before when it already is.
EngineResult<nlohmann::json> show_only_layer(Engine &engine, const nlohmann::json &params);

// "layer.setLabelColor" (layer_label_commands.cpp).
EngineResult<nlohmann::json> set_label_color(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
