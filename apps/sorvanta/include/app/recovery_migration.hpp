#pragma once
// The crash-recovery folder and the move of autosaves into it. With the per-user settings
// folder, autosaves live in "Lumivandre/Recovery" under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share); otherwise, and when that folder is unknown, in
// "Recovery" inside the settings folder. Autosaves still in the settings folder's "Recovery"
// (the old folder) are moved over under an inter-process lock, so that two starting editors
// never move the same folder; a move that cannot rename copies under staged names first and
// never deletes the only copy.

#include "app/app_dirs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct RecoveryFolders {
  std::optional<std::filesystem::path> recovery;
  std::optional<std::filesystem::path> old;
};

[[nodiscard]] RecoveryFolders
recovery_folders(const ConfigDir &dir, const std::optional<std::filesystem::path> &data_root);

// The folder to use after moving what the old folder holds. Never fails; may wait about five
// seconds for another editor's move.
[[nodiscard]] std::optional<std::filesystem::path>
migrate_recovery_autosaves(const RecoveryFolders &folders);

// The migration for this process's settings folder.
[[nodiscard]] std::optional<std::filesystem::path> prepare_recovery_folder(const ConfigDir &dir);

// ".{name}.{pid}-{counter}{suffix}" beside the item; an error without a parent.
[[nodiscard]] std::optional<std::filesystem::path> staged_path(const std::filesystem::path &item,
                                                               std::string_view suffix);
// The base of a staged name for the suffix, or nothing.
[[nodiscard]] std::optional<std::string> staged_base(std::string_view name,
                                                     std::string_view suffix);

} // namespace app
