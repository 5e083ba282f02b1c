// "actions.rename": a new unique name, which the library's Play Action steps, the pending
// recorded steps and the action's function key follow.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "settings/unicode_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kRename = "actions.rename";
constexpr std::string_view kPlay = "actions.play";

EngineError rename_invalid(std::string message) {
  return EngineError::invalid_params(std::string(kRename), std::move(message));
}

// The caller compares the result with the other names; here only presence, type and emptiness are
// tested.
EngineResult<std::string> new_name(const json &params) {
  const auto it = params.find("name");
  if (it == params.end())
    return std::unexpected(rename_invalid("needs \"name\""));
  if (!it->is_string())
    return std::unexpected(rename_invalid("\"name\" must be a string"));
  // Trimming serves the test only: a name of nothing but spaces is refused, while " Glow " is
  // returned with its spaces.
  if (settings::trim_unicode_space(it->get_ref<const std::string &>()).empty())
    return std::unexpected(rename_invalid("\"name\" is empty"));
  return it->get<std::string>();
}

// A Play Action step that names `from` by name names `to` instead.
void follow_play_step(std::string_view id, json &params, const std::string &from,
                      const std::string &to) {
  if (id != kPlay || !params.is_object())
    return;
  const auto it = params.find("action");
  // Only a string equal to the old name is rewritten. A step that refers to its action in another
  // way is left as it is, and the rename does not change any action's position.
  if (it != params.end() && it->is_string() && it->get_ref<const std::string &>() == from)
    *it = to;
}

void follow_in_pending_steps(Engine &engine, const std::string &from, const std::string &to) {
  if (!engine.recording)
    return;
  auto &log = engine.command_log;
  // Starts at the recording's mark: entries before it were logged before the recording began and
  // are not its steps.
  for (std::size_t i = engine.recording->mark; i < log.size(); ++i)
    follow_play_step(log[i].id, log[i].params.json(), from, to);
}

// The function key stored for the action's play under "actions.play:" and its name.
void follow_function_key(Engine &engine, const std::string &from, const std::string &to) {
  json preferences = prefs::current_preferences(engine);
  // On a missing member, operator[] adds a null "shortcuts" to this local copy. The is_object test
  // below then returns and the copy is dropped, so nothing is stored.
  json &shortcuts = preferences["shortcuts"];
  // Renaming "Glow" to "Bloom" moves the value from "actions.play:Glow" to "actions.play:Bloom".
  const std::string old_key = std::string(kPlay) + ":" + from;
  if (!shortcuts.is_object() || !shortcuts.contains(old_key))
    return;
  // Taken out before the erase, which destroys the member that holds it.
  json key = std::move(shortcuts[old_key]);
  shortcuts.erase(old_key);
  shortcuts[std::string(kPlay) + ":" + to] = std::move(key);
  prefs::install_preferences(engine, std::move(preferences));
  prefs::apply_changed_preferences(engine);
}

} // namespace

EngineResult<json> rename_action(Engine &engine, const json &params) {
  if (auto allowed = refuse_during_playback(engine, kRename); !allowed)
    return std::unexpected(std::move(allowed.error()));
  auto index = resolve_action_param(library_actions(engine), params, kRename);
  if (!index)
    return std::unexpected(std::move(index.error()));
  auto name = new_name(params);
  if (!name)
    return std::unexpected(std::move(name.error()));
  // All edits go to this copy, and old_name is a copy too, since the name it came from is
  // overwritten below.
  std::vector<Action> next = library_actions(engine);
  const std::string old_name = next[*index].name;
  // Must come before the duplicate search, which would find the action itself and refuse its own
  // name.
  if (*name == old_name)
    return json{{"action", old_name}, {"index", *index}};
  if (std::any_of(next.begin(), next.end(), [&](const Action &a) { return a.name == *name; }))
    return std::unexpected(rename_invalid("an action with this name already exists"));
  // Walks the steps of all actions, the renamed one included, because any of them may play it by
  // name.
  for (Action &action : next)
    for (ActionStep &step : action.steps)
      follow_play_step(step.id, step.params.json(), old_name, *name);
  // From here on no refusal follows. The checks above have all passed, so a refused rename leaves
  // the log, the library and the shortcuts as they were.
  follow_in_pending_steps(engine, old_name, *name);
  next[*index].name = *name;
  replace_library_actions(engine, std::move(next));
  follow_function_key(engine, old_name, *name);
  return json{{"action", *name}, {"index", *index}};
}

} // namespace engine::actions_cmds
