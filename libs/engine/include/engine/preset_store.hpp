#pragma once
// The preset store: the folder `Presets` of the settings folder with the user's brush presets
// (`index.json`, one `*.vmbrushes` group file per group, the tips in `tips/*.vmtip`) and the
// actions library `actions.json`.
//
// The editor reads the store once at start-up, off the main thread: `spawn_preset_loader` starts
// the thread "brush-presets", which runs `preset_store_load` and sends its one `LoadedPresets`;
// the frame loop polls the receiver without waiting and hands the result to
// `apply_loaded_brush_presets` on the engine's thread. Loading never fails as a whole and never
// writes: a file that is missing, too large, malformed, of another format or version, or whose
// presets need tips that do not load, costs only that file. Each such file gives a warning
// ("brush presets: ..." or "actions: ...") and a skipped group file is recorded as unreadable,
// so that the user's presets in it are neither lost silently nor overwritten later.

#include "engine/channel.hpp"
#include "engine/engine.hpp"

#include "doc/json_value.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One listed store file: "index.json", a group file, or "tips/" and a tip file's name.
struct StoreEntry {
  std::string name;
  std::uint64_t size = 0;
  friend bool operator==(const StoreEntry &, const StoreEntry &) = default;
};

// A store file name is valid when, after an optional leading "tips/", the rest is 1 to 128
// bytes of ASCII letters, digits, space, '-', '.' and '_' that does not begin with '.'.
bool valid_store_file_name(std::string_view name) noexcept;

// The store's files, addressed by store file name below one folder.
class StoreBackend {
public:
  explicit StoreBackend(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path &folder() const noexcept { return folder_; }

  // Every regular file of the folder and of its "tips" subfolder with a valid store file name;
  // a missing folder lists as empty. Fails with the folder, ": " and the system's message.
  [[nodiscard]] std::expected<std::vector<StoreEntry>, std::string> list() const;
  // The whole file; "{}: not found", "{}: larger than {} bytes", "invalid store file name `{}`"
  // or the name, ": " and the system's message.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
  read(std::string_view name, std::uint64_t limit) const;

private:
  std::filesystem::path folder_;
};

// What the store knows of one group file it loaded.
struct SavedGroup {
  doc::JsonValue presets;        // [BrushPreset] as loaded
  std::vector<std::string> tips; // content names of the tip files its presets use
  std::uint64_t size = 0;        // bytes of the group file
  bool rewrite = false;          // a tip came without a usable description in this file
};

struct PresetStore {
  explicit PresetStore(StoreBackend store_backend) : backend(std::move(store_backend)) {}

  std::vector<std::string> warnings;        // for the user, after the load's own
  std::optional<doc::JsonValue> last_index; // {version, groups, hiddenBuiltins, order}
  StoreBackend backend;
  std::map<std::string, SavedGroup> saved_groups; // by group file name
  std::set<std::string> unreadable_groups;        // group files on disk that were not loaded
  std::map<std::string, std::uint64_t> tip_sizes; // tip content name to its file's bytes
  bool actions_unreadable = false;                // `actions.json` exists but could not be used
};

struct LoadedPresets {
  std::shared_ptr<PresetStore> store;
  doc::JsonValue brushes = doc::JsonValue::array(); // [BrushPreset], in load order
  std::vector<std::string> hidden_builtins;
  std::vector<std::string> order;
  std::vector<std::string> warnings;                // in the order they arose
  doc::JsonValue actions = doc::JsonValue::array(); // the actions of `actions.json`
};

// Reads the whole store. Never fails: every problem is a warning.
LoadedPresets preset_store_load(StoreBackend backend);

// The body of the "brush-presets" thread: loads the store of `folder` and sends the result (or
// drops it when the receiver is gone).
void preset_loader_thread(Sender<LoadedPresets> sender, std::filesystem::path folder);
// Starts that thread, detached, and returns the receiving end. When the thread cannot start,
// the message "brush presets: {}" goes to standard error and the receiver is already closed.
Receiver<LoadedPresets> spawn_preset_loader(std::filesystem::path folder);

// Installs a loaded store: the hidden built-ins leave the brush preset list, the loaded presets
// join it by name ignoring ASCII case (replacing a built-in, dropped after a user preset of the
// name), the list follows the stored order, the store is attached and the actions join the
// library by name. Returns the load's warnings and then the store's own.
std::vector<std::string> apply_loaded_brush_presets(Engine &engine, LoadedPresets loaded);

} // namespace engine
