#pragma once
// The engine's Actions library: looking an action up, recording steps into one and editing the
// list. The list itself is Engine::actions (shared read-only, replaced as a whole by an edit);
// the recording and playback state are Engine::recording and Engine::action_play.
//
// Everything runs on the engine's thread while a command runs; nothing locks. Errors are
// InvalidParams under the command id the caller names ("actions.stop" for a failed flush,
// whichever command flushed).

#include "engine/action.hpp"
#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The library's actions; empty when the engine holds none.
const std::vector<Action> &library_actions(const Engine &engine) noexcept;

// Replaces the list by `actions` and raises the revision.
void replace_library_actions(Engine &engine, std::vector<Action> actions);

// A JSON number as a signed index: integers as they are, other numbers rounded half away from
// zero and clamped to the signed 64-bit range (an unsigned integer beyond it counts as such a
// number). None for a non-number or a number that is not finite.
std::optional<std::int64_t> rounded_index(const nlohmann::json &value) noexcept;

// params["action"]: a name (exact comparison, the first match) or an index.
[[nodiscard]] EngineResult<std::size_t> resolve_action_param(const std::vector<Action> &actions,
                                                             const nlohmann::json &params,
                                                             std::string_view id);

// params[key] as an action name: none when the key is missing, null or a text that is empty
// after trimming Unicode white space; the text as written otherwise. Any other value fails with
// "`{}` must be an action name or null" naming the key.
[[nodiscard]] EngineResult<std::optional<std::string>>
optional_action_name_param(const nlohmann::json &params, std::string_view key, std::string_view id);

// The error form of "actions.insert".
EngineError actions_insert_error(std::string message);

// "cannot edit actions during playback" under `id` while an action plays.
[[nodiscard]] EngineResult<void> refuse_during_playback(const Engine &engine, std::string_view id);

// The action's step count for index checks: its stored steps plus, while it is being recorded,
// the recordable log entries after the mark (saturating).
std::uint64_t steps_with_pending(const Engine &engine, std::size_t index);

// Keep `disabled` and `dialogs` in step with the step list after step `removed` left it, or
// after step `from` moved to index `to`.
void remove_step_marks(Action &action, std::uint64_t removed);
void move_step_marks(Action &action, std::uint64_t from, std::uint64_t to);

// Whether a logged command becomes a step of the action being recorded: "actions.play" and the
// view and save commands the window logs always, no other "actions." command, neither the script
// runner nor the transform repeats, otherwise when its entry changes the document.
bool is_recordable_command(const Engine &engine, std::string_view id);

// Moves the recordable log entries after the recording mark into the recorded action and the
// mark to the end of the log. Nothing to do without a recording.
[[nodiscard]] EngineResult<void> flush_recorded_steps(Engine &engine);

// The flush, when the action at `index` is the one being recorded.
[[nodiscard]] EngineResult<void> flush_if_recorded(Engine &engine, std::size_t index);

} // namespace engine
