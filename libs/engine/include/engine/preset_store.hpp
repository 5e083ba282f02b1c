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
#include "paint/gray_tile.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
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
  // Creates the missing folders and replaces the file atomically, so that a failed write leaves
  // the old file whole. Fails with the folder or the name, ": " and the reason.
  [[nodiscard]] std::expected<void, std::string> write(std::string_view name,
                                                       std::span<const std::uint8_t> bytes) const;
  // A file that does not exist counts as removed.
  [[nodiscard]] std::expected<void, std::string> remove(std::string_view name) const;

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

// The full tips painting loaded from the store, by content name, least recently used dropped
// first once they hold more than the budget. Painting may fill it from several threads.
struct TipCache {
  struct Entry {
    paint::GrayTile tile;
    std::uint64_t last_use = 0;
  };
  std::mutex lock;
  std::map<std::string, Entry> entries;
  std::uint64_t clock = 0;          // raised at every use
  std::uint64_t bytes = 0;          // sample bytes held
  std::uint64_t budget = 268435456; // 256 MiB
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
  std::uint64_t saved_actions_revision = 0;       // the action library's revision last written
  // The `brush_presets_revision` the last save wrote; none before the first save.
  std::optional<std::uint64_t> saved_revision;
  TipCache tip_cache;
};

struct LoadedPresets {
  std::shared_ptr<PresetStore> store;
  doc::JsonValue brushes = doc::JsonValue::array(); // [BrushPreset], in load order
  std::vector<std::string> hidden_builtins;
  std::vector<std::string> order;
  std::vector<std::string> warnings;                // in the order they arose
  doc::JsonValue actions = doc::JsonValue::array(); // the actions of `actions.json`
};

// Writes the brush presets to the store, incrementally: one group file per group of user
// presets (built-ins are never written), each after the tip files it needs; then the group and
// tip files nothing refers to any more are removed and `index.json` is written when it changed.
// A group equal to what the store last wrote or read is not written again, nor a tip whose
// content name the store holds. Never fails: a group that cannot be saved keeps its old file
// and its presets' bitmaps, and every failure is a line in `store.warnings`. After a group is
// written, its presets hold their bitmaps as stored tile references. `builtin_names`: the
// built-in presets' names in their table's order.
void preset_store_save(PresetStore &store, nlohmann::json &presets,
                       std::span<const std::string> builtin_names);

// The stored tile reference {key, width, height, preview} for an inline bitmap whose content the
// store already holds; nothing for another bitmap or one that is not well formed.
std::optional<nlohmann::json> share_stored_tip(const PresetStore &store,
                                               const paint::GrayTile &tile);

// The full bitmap of a stored tile reference {key, width, height, preview}: from the tip cache,
// or read from its tip file (at most 64 MiB), decoded, checked against the reference's size and
// cached. Fails with "brush tip {} is not in the preset store", "brush tip {}: {}" (the read or
// decoding message) or "brush tip {} is {}×{} px, expected {}×{}".
[[nodiscard]] std::expected<paint::GrayTile, std::string>
load_stored_tip(PresetStore &store, const nlohmann::json &stored_tile);

// Replaces each bitmap field of a brush held as a stored reference by its full bitmap inline
// (the tip, then the dual brush's tip, then the texture pattern). Fails with the load's message,
// or "brush tip {} is not available: no preset store is attached".
[[nodiscard]] std::expected<void, std::string> resolve_brush_tip(const Engine &engine,
                                                                 nlohmann::json &brush);

// The engine's save check, run after every command and finished job and after a loaded store is
// installed: saves the brush presets when a store is attached and their revision moved since
// the last save (or nothing was saved yet).
void save_presets_if_changed(Engine &engine);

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
