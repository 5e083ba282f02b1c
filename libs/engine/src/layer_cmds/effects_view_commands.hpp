#pragma once
// A layer's layer style and its effects in the Layers panel: showing or hiding the whole style or
// one effect (an undoable step), and opening or closing a layer's effects rows (view state of
// the entry, no step).

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace engine {
struct Engine;

struct EffectsVisibility {
  std::uint64_t layer = 0;
  std::optional<std::size_t> index; // none: the whole style
  bool visible = true;
};

[[nodiscard]] EngineResult<void> apply_effects_visibility(Engine &engine, std::string step_name,
                                                          const EffectsVisibility &request);

EngineError effect_index_error(std::uint64_t layer, std::size_t index);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> set_effects_visible(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> set_effects_expanded(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
