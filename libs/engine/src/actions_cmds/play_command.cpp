// "actions.play": the steps of the action, in order, through the command road.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_playback.hpp"
#include "engine/action_report.hpp"
#include "engine/run_command.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

json failure(std::uint64_t step, const std::string &id, std::string error) {
  return {{"error", std::move(error)}, {"id", id}, {"step", step}};
}

// Ends the playback however the steps end, so the library never stays locked.
class PlaybackScope {
public:
  PlaybackScope(Engine &engine, std::shared_ptr<ActionRecording> saved, const PreparedPlayback &p)
      : engine_(engine), saved_(std::move(saved)), played_(p) {}
  PlaybackScope(const PlaybackScope &) = delete;
  PlaybackScope &operator=(const PlaybackScope &) = delete;
  ~PlaybackScope() {
    end_action_playback(engine_, std::move(saved_), played_.action.name, played_.from);
  }

private:
  Engine &engine_;
  std::shared_ptr<ActionRecording> saved_;
  const PreparedPlayback &played_;
};

// Runs the enabled steps from `from` on; the failure that stopped them, if one did.
std::optional<json> play_steps(Engine &engine, const PreparedPlayback &played, std::uint64_t &ran) {
  const Action &action = played.action;
  for (std::uint64_t step = played.from; step < action.steps.size(); ++step) {
    if (action.disabled.contains(step))
      continue;
    const ActionStep &current = action.steps[step];
    // The command hook (a headless session's guard) checks every step on the road.
    auto result = execute_and_wait(engine, current.id, current.params.json());
    if (!result)
      return failure(step, current.id, result.error().display());
    if (auto failed = action_error_report(current.id, *result))
      return failure(step, current.id, std::move(*failed));
    ++ran;
  }
  return std::nullopt;
}

} // namespace

EngineResult<json> play_action(Engine &engine, const json &params) {
  auto prepared = prepare_action_playback(engine, params);
  if (!prepared)
    return std::unexpected(std::move(prepared.error()));
  auto saved = begin_action_playback(engine, prepared->action);
  if (!saved)
    return std::unexpected(std::move(saved.error()));
  std::uint64_t ran = 0;
  std::optional<json> failed;
  {
    PlaybackScope scope(engine, std::move(*saved), *prepared);
    failed = play_steps(engine, *prepared, ran);
  }
  json result{{"action", prepared->action.name}, {"ran", ran}};
  if (failed)
    result["failed"] = std::move(*failed);
  return result;
}

} // namespace engine::actions_cmds
