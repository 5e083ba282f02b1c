#pragma once
// "layer.new.layerViaCopy" and "layer.new.layerViaCut": the active layer's selected pixels
// lifted onto a new layer directly above it (a cut clears them from the source); a copy
// without a selection duplicates the active layer, or every selected layer.

#include "engine/engine_error.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

// The source's pixels inside the selection's painted bounds (the source's without one) cut to
// `canvas`, each alpha times the selection's coverage, in the source's format.
raster::Surface lift_selected_pixels(const raster::Surface &source,
                                     const raster::Surface *selection, const geom::IntRect &canvas);

// Clears the layer under the selection (the whole canvas without one): the Background takes
// `background`, any other layer becomes transparent there. Refuses a pixel-locked layer.
[[nodiscard]] EngineResult<void> clear_selection_area(doc::Document &document, std::uint64_t layer,
                                                      const std::array<float, 4> &background);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> layer_via_copy(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> layer_via_cut(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
