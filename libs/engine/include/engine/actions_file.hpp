#pragma once
// The action library's file `actions.json` in the preset store's folder: {"version": 1,
// "actions": [...]}, pretty-printed with two spaces, each action {name, steps, disabled?,
// dialogs?, set?, color?} in that order, its steps as [id, params] pairs.
//
// The preset store's load reads it (preset_store_load); the engine writes it back after every
// command that changed the library (persist_presets_and_actions, run by after_command), at most
// once per command and only when the library's revision moved since the last save. Saving never
// fails the command: each problem is a line in the store's warnings. A file that was present but
// could not be read is never overwritten, and a failed write is tried again after the next
// command.

#include "engine/action.hpp"
#include "engine/engine.hpp"
#include "engine/preset_store.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace engine {

inline constexpr std::uint64_t kActionsFileLimit = 16777216; // 16 MiB, for the load and the save

// The file's text; fails with the JSON writer's message (a name or a text that is not UTF-8).
[[nodiscard]] std::expected<std::string, std::string>
actions_file_text(const std::vector<Action> &actions);

// Writes `actions` when `revision` differs from the store's last saved one.
void save_actions_library(PresetStore &store, const std::vector<Action> &actions,
                          std::uint64_t revision);

// The brush presets that changed, then the action library; nothing without a store.
void persist_presets_and_actions(Engine &engine);

} // namespace engine
