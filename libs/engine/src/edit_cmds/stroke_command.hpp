#pragma once
// "edit.stroke": paints a band of one colour along the edge of the selection, or without one
// along the edge of the layer's opaque content, outside, across or inside it, 1 to 250 whole
// pixels wide, as one step "Stroke". A hard edge gives a hard band, a soft edge an
// anti-aliased one; the area around the canvas counts as unselected. It always paints the
// layer's own pixels, through the blend of fill_blend.hpp, and answers JSON null.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::edit_cmds {

[[nodiscard]] EngineResult<nlohmann::json> stroke(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
