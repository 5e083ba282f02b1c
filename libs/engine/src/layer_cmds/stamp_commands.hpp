#pragma once
// "layer.stampDown": a merged copy baked into pixels without touching the layers it copies:
// the active layer merged into the pixel layer below it, or the selected visible layers merged
// into a new layer above them. One history step each.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {
struct Engine;

// Passes for an object or null; anything else is "expected an object" for the command.
[[nodiscard]] EngineResult<void> require_params_object(std::string_view id,
                                                       const nlohmann::json &params);

// A new pixel layer holding the composite of the document's visible layers over its canvas.
doc::Layer merged_layer_from_document(const doc::Document &document, std::string name);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> stamp_down(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
