// "actions.record" and "actions.stop": which action receives the commands run in between.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

// Prefix for the refusals of "actions.record"; record_invalid, resolve_action_param and
// refuse_during_playback all get this same id.
constexpr std::string_view kRecord = "actions.record";

EngineError record_invalid(std::string message) {
  return EngineError::invalid_params(std::string(kRecord), std::move(message));
}

bool named(const std::vector<Action> &actions, std::string_view name) {
  return std::any_of(actions.begin(), actions.end(),
                     [&](const Action &action) { return action.name == name; });
}

// "Action N", N from the number of actions plus 1 up to the first name not taken.
EngineResult<std::string> default_name(const std::vector<Action> &actions) {
  // Counting starts past the list size, so names freed by deletion are not looked for. With two
  // actions named "Action 1" and "Action 3", n starts at 3, finds that name taken, and returns
  // "Action 4".
  for (std::uint64_t n = actions.size() + 1;; ++n) {
    std::string name = fmt::format("Action {}", n);
    if (!named(actions, name))
      return name;
    // Tested before the increment: at the maximum, ++n would wrap to 0 and the loop would start
    // over instead of ending.
    if (n == std::numeric_limits<std::uint64_t>::max())
      return std::unexpected(record_invalid("cannot allocate a unique action name"));
  }
}

EngineResult<std::string> new_action_name(const json &params, const std::vector<Action> &actions) {
  // Parameters that are no object, a missing name and a null name all lead to the default name.
  // Only a name that is present and wrong is an error.
  const auto it = params.is_object() ? params.find("name") : params.end();
  if (!params.is_object() || it == params.end() || it->is_null())
    return default_name(actions);
  if (!it->is_string())
    return std::unexpected(record_invalid("\"name\" must be a string"));
  if (it->get_ref<const std::string &>().empty())
    return std::unexpected(record_invalid("\"name\" is empty"));
  return it->get<std::string>();
}

// The index of the action that receives the steps: the one "action" names, or a new one.
EngineResult<std::size_t> recorded_action(Engine &engine, const json &params) {
  const std::vector<Action> &actions = library_actions(engine);
  // "action" wins over "name": once the key is present, an existing action is resolved and "name"
  // is not read.
  if (params.is_object() && params.contains("action"))
    return resolve_action_param(actions, params, kRecord);
  auto name = new_action_name(params, actions);
  if (!name)
    return std::unexpected(std::move(name.error()));
  if (named(actions, *name))
    return std::unexpected(record_invalid("an action with this name already exists"));
  // The library is changed by handing over a whole new list, so the new action is added to a copy
  // first.
  std::vector<Action> next = actions;
  Action fresh;
  fresh.name = std::move(*name);
  next.push_back(std::move(fresh));
  replace_library_actions(engine, std::move(next));
  // The new action was appended, so it is the last one: with three actions before, the index is 3.
  return library_actions(engine).size() - 1;
}

} // namespace

EngineResult<json> record_action(Engine &engine, const json &params) {
  if (auto allowed = refuse_during_playback(engine, kRecord); !allowed)
    return std::unexpected(std::move(allowed.error()));
  // Checked before recorded_action, which may add an action; a refused second start must not leave
  // an empty action in the library.
  if (engine.recording)
    return std::unexpected(record_invalid("already recording; stop first"));
  auto index = recorded_action(engine, params);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // The mark is the log length at the start, so earlier commands stay out. With 12 entries logged,
  // the mark is 12 and the first pending entry is log[12].
  engine.recording = std::make_shared<ActionRecording>(
      ActionRecording{*index, static_cast<std::uint64_t>(engine.command_log.size())});
  return json{{"action", library_actions(engine)[*index].name}, {"index", *index}};
}

EngineResult<json> stop_recording(Engine &engine, const json &) {
  constexpr std::string_view id = "actions.stop";
  if (auto allowed = refuse_during_playback(engine, id); !allowed)
    return std::unexpected(std::move(allowed.error()));
  if (!engine.recording)
    return std::unexpected(EngineError::invalid_params(std::string(id), "not recording"));
  // Has to run while engine.recording is still set. If it fails, the recording stays on and the
  // caller gets the error.
  if (auto flushed = flush_recorded_steps(engine); !flushed)
    return std::unexpected(std::move(flushed.error()));
  // Copied out first, because the reset on the next line lets go of the object that holds it.
  const std::size_t index = engine.recording->action;
  engine.recording.reset();
  const Action &action = library_actions(engine)[index];
  return json{{"action", action.name}, {"steps", action.steps.size()}};
}

} // namespace engine::actions_cmds
