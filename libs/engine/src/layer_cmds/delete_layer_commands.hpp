#pragma once
// Deleting layers: one layer, every selected layer, or every hidden layer, each in one history
// step that keeps at least one layer, repairs clipping and picks the next active layer.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;

// Every selected layer (a selected group with its contents) in one step "Delete Layers";
// {"deleted": the number of selected ids}.
[[nodiscard]] EngineResult<nlohmann::json> delete_selected_layers(Engine &engine);

// "a document must keep at least one layer"
EngineError keep_one_layer_error();

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> delete_layer(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> delete_hidden_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
