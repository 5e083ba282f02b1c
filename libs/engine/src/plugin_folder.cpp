/*
 * Loads a folder of plug-ins through a replaceable loader, with a built-in one used when none is
 * set. One mutex guards the loader and the record of the last folder loaded by
 * load_plugins_folder_if_changed. The plain load runs on every call and leaves the record alone,
 * while the if-changed load skips a folder whose name matches the record until
 * reset_plugin_folder_record clears it.
 */
#include "engine/plugin_folder.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace engine {
namespace {

using json = nlohmann::json;

struct FolderState {
  std::mutex lock;
  std::optional<PluginFolderRecord> record;
  PluginFolderLoader loader;
};

FolderState &state() {
  static FolderState folder_state;
  return folder_state;
}

// Without a plug-in runtime the modules of a folder are found but none can be loaded, so each
// is reported as failed rather than the folder as loaded.
json default_loader(std::string_view folder) {
  namespace fs = std::filesystem;
  json report = {{"folder", std::string(folder)}};
  std::error_code error;
  fs::directory_iterator entries(fs::path(std::string(folder)), error);
  if (error) {
    report["error"] = error.message();
    return report;
  }
  json failed = json::array();
  for (const auto &entry : entries) {
    // The match is exact, so "a.WASM" is passed over.
    if (entry.path().extension() == ".wasm")
      failed.push_back({{"file", entry.path().filename().string()},
                        {"error", "plug-in modules cannot be loaded in this build"}});
  }
  report["loaded"] = json::array();
  report["failed"] = std::move(failed);
  return report;
}

} // namespace

void set_plugin_folder_loader(PluginFolderLoader loader) {
  const std::lock_guard guard(state().lock);
  state().loader = std::move(loader);
}

json load_plugins_folder(std::string_view folder) {
  PluginFolderLoader loader;
  {
    const std::lock_guard guard(state().lock);
    // Copied so that the loader runs unlocked and may itself call the functions here.
    loader = state().loader;
  }
  return loader ? loader(folder) : default_loader(folder);
}

bool load_plugins_folder_if_changed(std::string_view folder) {
  FolderState &s = state();
  // Held across the load, so two callers cannot both load the folder. The loader must not call
  // back into these functions from here, as std::mutex is not recursive.
  const std::lock_guard guard(s.lock);
  // Names are compared as text and the files are not looked at; a report of failure is recorded
  // too, so that folder is not retried.
  if (s.record && s.record->folder == folder)
    return false;
  json report = s.loader ? s.loader(folder) : default_loader(folder);
  s.record = PluginFolderRecord{std::string(folder), std::move(report)};
  return true;
}

std::optional<PluginFolderRecord> plugin_folder_record() {
  const std::lock_guard guard(state().lock);
  return state().record;
}

void reset_plugin_folder_record() {
  const std::lock_guard guard(state().lock);
  state().record.reset();
}

} // namespace engine
