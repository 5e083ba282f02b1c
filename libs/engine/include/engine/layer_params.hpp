#pragma once
// Reading the "layer" parameter of a command: a non-negative integer is a layer id (taken without
// further check); a text names a layer of the active document, an exact match first, then one
// ignoring ASCII case; null or absent is none.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace engine {

[[nodiscard]] EngineResult<std::optional<std::uint64_t>>
param_layer_by_id_or_name(const Engine &engine, const nlohmann::json &params);

// The GUI's request check: the runner's parameter checks and the preparation, without running
// anything, consulting neither the command hook nor a pending floating selection; a "layer"
// parameter is resolved by id or name and must name a layer of the active document.
[[nodiscard]] EngineResult<void> check_gui_command_request(Engine &engine, std::string_view id,
                                                           const nlohmann::json &params);

} // namespace engine
