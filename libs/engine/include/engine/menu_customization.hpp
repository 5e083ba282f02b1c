#pragma once
// What the user's preferences record (its canonical JSON, settings/preferences.hpp) says of one
// menu item: whether the menus leave it out, and its shortcut. The menu customisation itself is
// the command "edit.menus".

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine::prefs_cmds {

// The Save, Exit and customisation commands always stay in their menus.
bool menu_item_hideable(std::string_view id) noexcept;
bool menu_item_hidden(const nlohmann::json &preferences, std::string_view id);
// The user's shortcut override when there is one (none when it is empty), else `fallback`.
std::optional<std::string> shortcut_override_text(const nlohmann::json &preferences,
                                                  std::string_view id,
                                                  std::optional<std::string> fallback);

} // namespace engine::prefs_cmds
