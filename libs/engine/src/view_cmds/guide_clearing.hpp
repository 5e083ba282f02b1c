#pragma once
// Clearing guides by where they lie, and clearing slices. A guide is an infinite line: it lies
// inside a top-level artboard when its position is strictly between the board's edges across
// it (x0 < x < x1 for a vertical guide), whatever the other coordinate; a canvas guide lies
// inside none. The guide commands answer {"cleared": n} and push no step when n is 0; kept
// guides keep their order and colours, the colours of removed ones go.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::view_cmds {

// "view.clearCanvasGuides": every guide inside no artboard.
[[nodiscard]] EngineResult<nlohmann::json> clear_canvas_guides(Engine &engine,
                                                               const nlohmann::json &params);
// "view.clearSelectedArtboardGuides": the guides inside the active layer's artboard only.
[[nodiscard]] EngineResult<nlohmann::json>
clear_selected_artboard_guides(Engine &engine, const nlohmann::json &params);
// "view.clearSlices": every user and layer-based slice, as one step.
[[nodiscard]] EngineResult<nlohmann::json> clear_slices(Engine &engine,
                                                        const nlohmann::json &params);

} // namespace engine::view_cmds
