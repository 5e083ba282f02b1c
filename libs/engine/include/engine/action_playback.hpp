#pragma once
// Playing an action: the steps of a copy of the action run one after another through the
// command road, each on whatever document is active at that moment, each pushing its own history
// step. While a playback runs the library refuses every edit, and a recording in progress is
// suspended; the end of the playback brings it back holding one "actions.play" call of the
// played action instead of the commands it ran. Nesting is limited to 16 levels; an action that
// is already playing (or being recorded) cannot be played again.
//
// prepare checks and copies without changing anything; begin and end must pair up (end never
// fails). Errors are InvalidParams under "actions.play" (begin's flush error under
// "actions.stop").

#include "engine/action.hpp"
#include "engine/action_play_state.hpp"
#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string_view>

namespace engine {

inline constexpr std::size_t kMaxActionNesting = 16;

struct PreparedPlayback {
  Action action;          // a copy, so the library may change under the playback
  std::uint64_t from = 0; // 0-based first step
};

// Reads "action" and "from" and refuses cycles and too deep nesting.
[[nodiscard]] EngineResult<PreparedPlayback> prepare_action_playback(const Engine &engine,
                                                                     const nlohmann::json &params);

// Flushes and suspends the recording, raises the depth and pushes the name; returns the
// suspended recording (null when none was on).
[[nodiscard]] EngineResult<std::shared_ptr<ActionRecording>>
begin_action_playback(Engine &engine, const Action &action);

// Pops the name, lowers the depth and brings a suspended recording back with the call of the
// played action pending; returns the new depth.
std::uint8_t end_action_playback(Engine &engine, std::shared_ptr<ActionRecording> saved,
                                 std::string_view name, std::uint64_t from);

} // namespace engine
