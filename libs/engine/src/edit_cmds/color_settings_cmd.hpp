#pragma once
// "edit.colorSettings": replaces the engine's colour settings from the command's parameters.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::edit_cmds {

// Starts from the current settings, or the defaults with "reset": true, replaces each given
// member after checking it against the command's vocabulary, installs the result (the text
// blending gamma follows) and replies with the settings as JSON. A refused member changes
// nothing. The settings are no document history, so nothing is committed.
[[nodiscard]] EngineResult<nlohmann::json> edit_color_settings(Engine &engine,
                                                               const nlohmann::json &params);

} // namespace engine::edit_cmds
