#pragma once
// Which layers are selected and active: the Layers panel's clicks ("layer.select" with its
// modes), searching by name, all, none and the linked layers. Selection state only: no history
// step and no unsaved change.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {
struct Engine;

// The list (checked against the tree) becomes the selection; the active layer is `active`, else
// the list's last id; the anchor is `anchor`, else the active layer.
[[nodiscard]] EngineResult<void> replace_layer_selection(Engine &engine,
                                                         std::vector<std::uint64_t> ids,
                                                         std::optional<std::uint64_t> active,
                                                         std::optional<std::uint64_t> anchor);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> select_layer_command(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> find_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> select_all_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> deselect_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> select_linked_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
