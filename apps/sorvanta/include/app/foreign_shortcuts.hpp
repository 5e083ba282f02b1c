#pragma once
// Finding the keyboard-shortcut file another editor keeps in its per-user settings folders:
// "{root}/Adobe/Adobe Photoshop */Adobe Photoshop * Settings/Keyboard Shortcuts.psp". This
// platform has no such folder of its own, so the root is the folder named by
// SORVANTA_FOREIGN_SETTINGS_ROOT (a mounted or copied application-data folder); unset or empty,
// nothing is searched. The newest version's file that really holds a shortcut set wins.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace app {

inline constexpr const char *kForeignSettingsRootVariable = "SORVANTA_FOREIGN_SETTINGS_ROOT";
inline constexpr std::uintmax_t kMaxForeignShortcutBytes = 4'194'304;

// (the file's path as text, its whole text), or nothing. Never fails.
[[nodiscard]] std::optional<std::pair<std::string, std::string>>
find_foreign_shortcuts(const std::filesystem::path &root);
// The same below the variable's folder.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> import_foreign_shortcuts();

} // namespace app
