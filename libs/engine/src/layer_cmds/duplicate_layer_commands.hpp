#pragma once
// "layer.duplicate": copies of layers directly above their sources in one history step, or in a
// new document of the same canvas that becomes the active one.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

// Every selected layer (a selected group with its contents) copied directly above its source;
// the copies become the selection, the active layer's copy (else the last) the active layer.
// {"layers": the copies in the order made, "layer": the new active layer}.
[[nodiscard]] EngineResult<nlohmann::json> duplicate_selected_layers(Engine &engine, bool in_place,
                                                                     std::string step_name);

// Moves a fresh artboard copy right of its source, clear of every other top-level artboard by
// 100 pixels, widening the canvas to hold it; other layers are left alone.
[[nodiscard]] EngineResult<void> place_artboard_copy(doc::Document &document, std::uint64_t copy);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> duplicate_layer(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
