#pragma once
// "edit.fill": fills the selected part of the edit target (the layer's pixels or mask, the quick
// mask or an alpha channel) with a colour, a pattern, a history state or content synthesised
// from the pixels around the selection (fill_content_aware.hpp), through the blend of
// fill_blend.hpp, as one step "Fill". Parameters are read in the order of the catalogue
// signature and every refusal leaves the document and its history as they were; a selection
// that misses the canvas changes nothing and still answers {"contents": kind}.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::edit_cmds {

[[nodiscard]] EngineResult<nlohmann::json> fill(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
