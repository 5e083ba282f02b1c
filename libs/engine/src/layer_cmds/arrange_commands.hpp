#pragma once
// Layer › Arrange: one layer stepped up or down inside its own list (never into or out of a
// group), and the selected layers' order reversed wherever they lie.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace engine {
struct Engine;

// `steps`: places up (positive) or down; the 32-bit extremes mean to the front or the back.
[[nodiscard]] EngineResult<nlohmann::json>
arrange_layer(Engine &engine, const nlohmann::json &params, std::int32_t steps);

[[nodiscard]] EngineResult<nlohmann::json> reverse_layers(Engine &engine,
                                                          const nlohmann::json &params);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> bring_forward(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> send_backward(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> bring_to_front(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> send_to_back(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> reverse(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
