#pragma once
// The process-wide plug-in folder record: the additional plug-ins folder last loaded and the
// JSON report of that load, empty until the first load. Applying the preferences loads the
// folder they name when it differs from the one last loaded; the plug-in commands read the
// report. One lock guards the record and is held while a folder loads.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct PluginFolderRecord {
  std::string folder;
  nlohmann::json report;
};

// Loads the plug-ins of `folder` and returns the report {"folder", "loaded", "failed"} (or
// {"folder", "error"} for a folder that cannot be read).
using PluginFolderLoader = std::function<nlohmann::json(std::string_view folder)>;

// Replaces the loader; an empty one restores the default.
void set_plugin_folder_loader(PluginFolderLoader loader);

// Loads `folder` with the current loader.
nlohmann::json load_plugins_folder(std::string_view folder);

// Loads `folder` (already trimmed, not empty) unless it is the folder last loaded, byte for
// byte; true when it loaded.
bool load_plugins_folder_if_changed(std::string_view folder);

// A copy of the record, or none before the first load.
std::optional<PluginFolderRecord> plugin_folder_record();

// Forgets the record (for tests and a fresh session).
void reset_plugin_folder_record();

} // namespace engine
