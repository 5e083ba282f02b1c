#pragma once
// "edit.menus": hiding menu items and giving them colours, in the "menus" member of the
// preferences; what a menu item shows (hidden, shortcut text) is engine/menu_customization.hpp.

#include "engine/engine.hpp"
#include "engine/menu_customization.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::prefs_cmds {

EngineResult<nlohmann::json> edit_menus(Engine &engine, const nlohmann::json &params);

} // namespace engine::prefs_cmds
