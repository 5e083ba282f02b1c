#pragma once
// The settings folder: the folder named by LUMIVANDRE_CONFIG_DIR when set and not empty; else,
// when a regular file "portable.txt" or "Lumivandre.portable" lies beside the program, the
// writable folder "LumivandreData" beside it (portable mode); else "Lumivandre" in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config). Decided once per process, on the
// first call of config_dir(), and never again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class ConfigDirSource { Override, Portable, Platform };

struct ConfigDir {
  std::optional<std::filesystem::path> path;
  std::optional<std::string> warning;
  ConfigDirSource source = ConfigDirSource::Platform;
};

// What the resolution reads of the process, gathered so that tests can give their own.
struct ConfigInputs {
  std::optional<std::filesystem::path> program_folder;
  std::optional<std::string> override_dir;               // LUMIVANDRE_CONFIG_DIR
  std::optional<std::filesystem::path> user_config_root; // the APPDATA of this platform
  std::uint32_t pid = 0;

  static ConfigInputs from_process();
};

// The per-user configuration root: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
[[nodiscard]] std::optional<std::filesystem::path> user_config_root();
// The per-user data root: $XDG_DATA_HOME when absolute, else $HOME/.local/share.
[[nodiscard]] std::optional<std::filesystem::path> user_data_root();
// The folder of the running program.
[[nodiscard]] std::optional<std::filesystem::path> program_folder();

// The resolution itself (no logging).
[[nodiscard]] ConfigDir resolve_config_dir(const ConfigInputs &inputs);
// The process-wide record; the first call resolves, logs and prints the portable warning.
const ConfigDir &config_dir();

[[nodiscard]] std::string_view source_name(ConfigDirSource source) noexcept;
// "None" or "Some(\"...\")", as the settings-folder log line shows it.
[[nodiscard]] std::string debug_path(const std::optional<std::filesystem::path> &path);

// "preferences.json" in the settings folder; absent without one.
[[nodiscard]] std::optional<std::filesystem::path> preferences_path();

} // namespace app
