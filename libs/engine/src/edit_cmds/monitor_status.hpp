#pragma once
// The display-profile status that "edit.colorSettings" replies with: the one the window last
// reported, or, where no window reports displays, what the settings' monitor choice gives on
// its own: a named RGB profile is used ("manual"), anything else falls back to sRGB.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::edit_cmds {

nlohmann::json monitor_status_json(const Engine &engine);

} // namespace engine::edit_cmds
