#pragma once
// "edit.cut": the copy of "edit.copy", then the copied area cleared from the active layer (the
// selected area, or the whole canvas without a selection): the Background takes the background
// colour, any other layer becomes transparent there. One step "Cut Pixels"; the answer is the
// copy's. A refused copy changes nothing; a failed clear leaves the document as it was but the
// clipboard already holds the new copy.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_cut(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
