// "actions.list", "actions.get" and "actions.setColor": reading the library and the Button Mode
// colour of an action.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

// The empty string is an accepted value, and setting it clears the colour.
constexpr std::array<std::string_view, 8> kColors{"",      "red",  "orange", "yellow",
                                                  "green", "blue", "violet", "gray"};

// An action without a set gives null, which keeps it apart from one whose set name is empty.
json set_or_null(const Action &action) { return action.set ? json(*action.set) : json(); }

// Starting from an explicit array makes an empty set come out as [] instead of null.
json index_list(const std::set<std::uint64_t> &indices) {
  json out = json::array();
  for (const std::uint64_t index : indices)
    out.push_back(index);
  return out;
}

} // namespace

// Changes nothing, so it is not refused during playback. The step counts are those stored in the
// library, without the pending steps of a recording.
EngineResult<json> list_actions(Engine &engine, const json &) {
  const std::vector<Action> &actions = library_actions(engine);
  json list = json::array();
  for (const Action &action : actions)
    list.push_back(
        {{"name", action.name}, {"set", set_or_null(action)}, {"steps", action.steps.size()}});
  // The recorded index is checked against the list before it is used; out of range reads as null,
  // the same as no recording.
  const bool recorded = engine.recording && engine.recording->action < actions.size();
  return json{{"actions", std::move(list)},
              {"recording", recorded ? json(actions[engine.recording->action].name) : json()}};
}

EngineResult<json> get_action(Engine &engine, const json &params) {
  const std::vector<Action> &actions = library_actions(engine);
  auto index = resolve_action_param(actions, params, "actions.get");
  if (!index)
    return std::unexpected(std::move(index.error()));
  const Action &action = actions[*index];
  // The position in this array is the index that "dialogs" and "disabled" refer to.
  json steps = json::array();
  for (const ActionStep &step : action.steps)
    steps.push_back(json::array({step.id, step.params.json()}));
  return json{{"color", action.color},
              {"dialogs", index_list(action.dialogs)},
              {"disabled", index_list(action.disabled)},
              {"name", action.name},
              {"set", set_or_null(action)},
              {"steps", std::move(steps)}};
}

EngineResult<json> set_action_color(Engine &engine, const json &params) {
  constexpr std::string_view id = "actions.setColor";
  if (auto allowed = refuse_during_playback(engine, id); !allowed)
    return std::unexpected(std::move(allowed.error()));
  auto index = resolve_action_param(library_actions(engine), params, id);
  if (!index)
    return std::unexpected(std::move(index.error()));
  const auto color = params.find("color");
  if (color == params.end() || !color->is_string())
    return std::unexpected(EngineError::invalid_params(std::string(id), "needs \"color\""));
  const auto &text = color->get_ref<const std::string &>();
  // The match is exact, so "Red" or a name with spaces around it is refused.
  if (std::find(kColors.begin(), kColors.end(), text) == kColors.end())
    return std::unexpected(EngineError::invalid_params(
        std::string(id), "color must be empty, red, orange, yellow, green, blue, violet, or gray"));
  // The library is replaced as a whole: the change goes into a copy, and the name is taken from it
  // before it is moved away.
  std::vector<Action> next = library_actions(engine);
  next[*index].color = text;
  const std::string name = next[*index].name;
  replace_library_actions(engine, std::move(next));
  return json{{"action", name}, {"color", text}};
}

} // namespace engine::actions_cmds
