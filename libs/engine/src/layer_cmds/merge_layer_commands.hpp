#pragma once
// Merging layers into one raster layer (Merge Down, Merge Group, Merge Layers, Merge Visible)
// and flattening
// the image into one opaque Background, each composited by the CPU compositor from a scratch
// document holding just the layers concerned, and committed as one named history step.

#include "engine/engine_error.hpp"

#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

// The visible top-level layers of a scratch document over what they paint, reaching beyond
// the canvas where their content does.
raster::Surface merge_render(const doc::Document &document, const color::PixelFormat &format);

// The same confined to the canvas, optionally over a background colour.
raster::Surface merge_render_in_canvas(const doc::Document &document,
                                       const color::PixelFormat &format,
                                       const std::optional<std::array<float, 3>> &background);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> merge_down(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> merge_group(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> merge_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> merge_visible(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> flatten_image(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
