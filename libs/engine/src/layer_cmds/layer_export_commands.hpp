#pragma once
// One layer as a file of its own: "layer.exportAs" (the format from the path's extension) and
// "layer.quickExportAsPng". The layer is composited alone over the canvas, trimmed to what it
// shows, encoded and written through a temporary file beside the target. The document is not
// changed and no history step is pushed.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

// A new document holding the layer's composite as one pixel layer, cut to where it shows
// anything; "the layer is empty" when that is nowhere on the canvas.
[[nodiscard]] EngineResult<doc::Document> layer_to_new_document(const doc::Document &document,
                                                                std::uint64_t layer);

// The shared body of the two export commands; `id` names the command in parameter errors.
[[nodiscard]] EngineResult<nlohmann::json>
export_layer_file(Engine &engine, const nlohmann::json &params, std::string_view id, bool png_only);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> export_layer_as(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> quick_export_png(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
