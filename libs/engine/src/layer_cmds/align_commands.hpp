#pragma once
// Align and Distribute: the top-most selected layers with content moved by whole pixels so that
// an edge or centre lines up ("layer.align.*", step "Align") or spreads evenly
// ("layer.distribute.*", step "Distribute"), linked layers along, in one history step. The
// result is {"moved": n}, n counting the layers whose offset was not zero.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {
struct Engine;

[[nodiscard]] EngineResult<nlohmann::json>
align_layers(Engine &engine, const nlohmann::json &params, std::string_view edge_name);

// `kind`: an edge name, "horizontally" or "vertically".
[[nodiscard]] EngineResult<nlohmann::json> distribute_layers(Engine &engine, std::string_view kind);

} // namespace engine

namespace engine::layer_cmds {

using AlignHandler = EngineResult<nlohmann::json> (*)(Engine &, const nlohmann::json &);

EngineResult<nlohmann::json> align_top_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> align_vertical_centers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> align_bottom_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> align_left_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> align_horizontal_centers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> align_right_edges(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> distribute_top_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_vertical_centers(Engine &engine,
                                                         const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_bottom_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_left_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_horizontal_centers(Engine &engine,
                                                           const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_right_edges(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_horizontally(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> distribute_vertically(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
