#pragma once
// The order in which the keyboard-shortcut import examines another editor's settings folders
// ("Adobe Photoshop 2024 Settings", ...): the newest version first and, within one version, the
// folder whose "Keyboard Shortcuts.psp" changed last. Neither function fails.

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace app {

struct ForeignFolderRank {
  // The largest run of decimal digits in the folder's own name; 0 when there is none.
  std::uint64_t version = 0;
  // When the folder's shortcut file last changed; the Unix epoch when it cannot be read.
  std::chrono::system_clock::time_point shortcut_time{};
  friend auto operator<=>(const ForeignFolderRank &, const ForeignFolderRank &) = default;
};

ForeignFolderRank foreign_settings_folder_rank(const std::filesystem::path &folder);

// Highest rank first; folders of equal rank keep the order of the listing.
void order_foreign_settings_folders(std::vector<std::filesystem::path> &candidates);

} // namespace app
