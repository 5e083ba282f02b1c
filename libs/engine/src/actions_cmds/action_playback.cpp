/*
 * Brackets the playing of one action. prepare_action_playback checks the request and copies the
 * action without changing the engine; begin_action_playback pushes its name, raises the depth and
 * takes the recording away; end_action_playback undoes this and logs a single play call in place
 * of the steps that ran. Each successful begin needs one end, given the recording that begin
 * returned. The stack of names serves the cycle and nesting checks of nested calls.
 */
#include "engine/action_playback.hpp"

#include "engine/action_library.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kPlay = "actions.play";

EngineError play_invalid(std::string message) {
  return EngineError::invalid_params(std::string(kPlay), std::move(message));
}

// An action may not play while its name is on the stack, nor while it is being recorded, since the
// recorded call would make it play itself.
EngineResult<void> check_not_cyclic(const Engine &engine, std::size_t index,
                                    const std::string &name) {
  const auto &playing = engine.action_play.playing;
  const bool on_stack = std::find(playing.begin(), playing.end(), name) != playing.end();
  const bool recorded = engine.recording && engine.recording->action == index;
  if (on_stack || recorded)
    return std::unexpected(play_invalid(fmt::format("recursive action call to `{}`", name)));
  if (playing.size() >= kMaxActionNesting)
    return std::unexpected(play_invalid("action nesting exceeds 16 levels"));
  return {};
}

// `params` must be an object, which resolving the action has already ensured. A start equal to the
// step count is accepted: 3 in a three-step action leaves nothing to play, while 4 is refused.
EngineResult<std::uint64_t> read_from(const json &params, std::size_t steps) {
  const auto it = params.find("from");
  if (it == params.end() || it->is_null())
    return 0;
  const std::optional<std::int64_t> from = rounded_index(*it);
  if (!from)
    return std::unexpected(play_invalid("\"from\" must be a step index"));
  if (*from < 0)
    return std::unexpected(play_invalid("\"from\" is negative"));
  if (static_cast<std::uint64_t>(*from) > steps)
    return std::unexpected(
        play_invalid(fmt::format("\"from\" {} is past the last step ({})", *from, steps)));
  return static_cast<std::uint64_t>(*from);
}

} // namespace

EngineResult<PreparedPlayback> prepare_action_playback(const Engine &engine, const json &params) {
  // Nested play relies on the names on the stack to find cycles. A raised depth with no names
  // gives that check nothing to compare, so the call is refused.
  if (engine.action_play.depth != 0 && engine.action_play.playing.empty())
    return std::unexpected(play_invalid("an action is already playing"));
  const std::vector<Action> &actions = library_actions(engine);
  auto index = resolve_action_param(actions, params, kPlay);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // A copy, so replacing the library during playback cannot change the steps being played.
  PreparedPlayback prepared{actions[*index], 0};
  if (auto acyclic = check_not_cyclic(engine, *index, prepared.action.name); !acyclic)
    return std::unexpected(std::move(acyclic.error()));
  auto from = read_from(params, prepared.action.steps.size());
  if (!from)
    return std::unexpected(std::move(from.error()));
  prepared.from = *from;
  return prepared;
}

EngineResult<std::shared_ptr<ActionRecording>> begin_action_playback(Engine &engine,
                                                                     const Action &action) {
  // Pending steps are stored before recording pauses, because end_action_playback moves the mark
  // past everything logged and would lose them. On failure the recording stays on and nothing is
  // pushed.
  if (auto flushed = flush_recorded_steps(engine); !flushed)
    return std::unexpected(std::move(flushed.error()));
  std::shared_ptr<ActionRecording> saved = std::move(engine.recording);
  engine.recording.reset();
  ActionPlayState &play = engine.action_play;
  // The depth stops at 255, since wrapping to 0 would read as nothing playing.
  if (play.depth < 255)
    ++play.depth;
  play.playing.push_back(action.name);
  return saved;
}

// Returns the depth that remains, so 0 tells the caller that the outermost action has ended.
std::uint8_t end_action_playback(Engine &engine, std::shared_ptr<ActionRecording> saved,
                                 std::string_view name, std::uint64_t from) {
  ActionPlayState &play = engine.action_play;
  if (!play.playing.empty())
    play.playing.pop_back();
  if (play.depth != 0)
    --play.depth;
  if (saved) {
    // The mark is set before the call is logged. With 10 records in the log the mark becomes 10
    // and the call lands at index 10, so the next flush reads the call but none of the commands
    // played.
    saved->mark = engine.command_log.size();
    engine.recording = std::move(saved);
    json call{{"action", name}};
    // Left out when 0, which is how read_from takes an absent member.
    if (from != 0)
      call["from"] = from;
    engine.command_log.push_back({std::string(kPlay), doc::JsonValue(std::move(call))});
  }
  return play.depth;
}

} // namespace engine
