#pragma once
// Stepping the layer selection through the Layers panel's rows, and opening and closing groups:
// view and selection state only, no history step.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace doc {
struct Layer;
}

namespace engine {
struct Engine;

enum class LayerStep : std::uint8_t { Above, Below, Top, Bottom };

// The panel's rows from the top: each layer, then an expanded group's own rows.
std::vector<std::uint64_t> layer_panel_rows(std::span<const doc::Layer> layers);

// The same walk; with `all` the children of collapsed groups are listed too.
std::vector<std::uint64_t> panel_order_ids(std::span<const doc::Layer> layers, bool all);

// The list becomes the selection with `active` (added when missing) the active layer.
[[nodiscard]] EngineResult<void>
select_layers_with_mode(Engine &engine, std::vector<std::uint64_t> ids, std::uint64_t active);

// {"layer": the row stepped to, "selected": the selected ids in document order}.
[[nodiscard]] EngineResult<nlohmann::json> step_layer_selection(Engine &engine, LayerStep step,
                                                                bool add);

} // namespace engine

namespace engine::layer_cmds {

// The six stepping commands; their parameters are ignored.
EngineResult<nlohmann::json> select_above(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> select_below(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> select_top(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> select_bottom(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> add_above_to_selection(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> add_below_to_selection(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> set_group_expanded(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
