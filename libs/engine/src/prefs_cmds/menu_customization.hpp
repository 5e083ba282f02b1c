#pragma once
// "edit.menus": hiding menu items and giving them colours, in the "menus" member of the
// preferences; and what a menu item shows (hidden, shortcut text).

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine::prefs_cmds {

EngineResult<nlohmann::json> edit_menus(Engine &engine, const nlohmann::json &params);

// The Save, Exit and customisation commands always stay in their menus.
bool menu_item_hideable(std::string_view id) noexcept;
bool menu_item_hidden(const nlohmann::json &preferences, std::string_view id);
// The user's shortcut override when there is one (none when it is empty), else `fallback`.
std::optional<std::string> shortcut_override_text(const nlohmann::json &preferences,
                                                  std::string_view id,
                                                  std::optional<std::string> fallback);

} // namespace engine::prefs_cmds
