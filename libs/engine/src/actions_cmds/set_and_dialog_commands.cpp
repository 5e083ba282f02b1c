// "actions.dialog" and "actions.assignSet": the step dialog marks of an action and the set folder
// it sits in. Both refuse while an action plays; the dialog marks count pending recorded steps.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"
#include "engine/param_integer.hpp"

#include "settings/unicode_text.hpp"

#include <nlohmann/json.hpp>

#include <numeric>
#include <optional>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

EngineError set_dialog_invalid(std::string_view id, std::string message) {
  return EngineError::invalid_params(std::string(id), std::move(message));
}

// Common start of both commands: the playback refusal comes first, then the action is looked up,
// with `id` naming the command in either error.
EngineResult<std::size_t> resolved_for_edit(const Engine &engine, const json &params,
                                            std::string_view id) {
  if (auto allowed = refuse_during_playback(engine, id); !allowed)
    return std::unexpected(std::move(allowed.error()));
  return resolve_action_param(library_actions(engine), params, id);
}

// The new dialog marks: one step switched, or every step on or off.
std::set<std::uint64_t> switched_dialogs(const Action &action, std::optional<std::uint64_t> step,
                                         std::optional<bool> enabled) {
  std::set<std::uint64_t> dialogs = action.dialogs;
  if (step) {
    // Without `enabled` the step's mark flips. With marks {1, 3}, step 3 gives {1} and step 2
    // gives {1, 2, 3}.
    const bool on = enabled ? *enabled : !dialogs.contains(*step);
    if (on)
      dialogs.insert(*step);
    else
      dialogs.erase(*step);
    return dialogs;
  }
  // Without `enabled`, all go on as long as one step is unmarked. Three steps with marks {0, 2}
  // give {0, 1, 2}; the next call finds 3 < 3 false and clears them. An action without steps ends
  // up with no marks.
  const bool on = enabled ? *enabled : dialogs.size() < action.steps.size();
  if (!on)
    return {};
  std::vector<std::uint64_t> all(action.steps.size());
  std::iota(all.begin(), all.end(), std::uint64_t{0});
  return {all.begin(), all.end()};
}

// Two layers of result: the outer one carries a refusal, the inner optional is empty when the
// action should leave its set. A missing `set` means the same as null.
EngineResult<std::optional<std::string>> set_name_param(const json &params) {
  constexpr std::string_view id = "actions.assignSet";
  const auto it = params.find("set");
  if (it == params.end() || it->is_null())
    return std::optional<std::string>();
  if (!it->is_string())
    return std::unexpected(set_dialog_invalid(id, "`set` must be a name or null"));
  // The trimmed text is what gets stored, so " Web " and "Web" name the same set.
  const std::string_view name = settings::trim_unicode_space(it->get_ref<const std::string &>());
  if (name.empty())
    return std::unexpected(
        set_dialog_invalid(id, "`set` is empty; pass null to take the action out of its set"));
  return std::optional<std::string>(std::string(name));
}

} // namespace

EngineResult<json> set_step_dialogs(Engine &engine, const json &params) {
  constexpr std::string_view id = "actions.dialog";
  const auto index = resolved_for_edit(engine, params, id);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // Stays empty when not given, which switched_dialogs reads as "toggle" and keeps apart from an
  // explicit false.
  std::optional<bool> enabled;
  if (const auto it = params.find("enabled"); it != params.end() && !it->is_null()) {
    if (!it->is_boolean())
      return std::unexpected(set_dialog_invalid(id, "`enabled` must be true or false"));
    enabled = it->get<bool>();
  }
  std::optional<std::uint64_t> step;
  if (const auto it = params.find("step"); it != params.end() && !it->is_null()) {
    step = non_negative_integer(*it);
    if (!step)
      return std::unexpected(set_dialog_invalid(id, "`step` must be a non-negative integer"));
    // Measured before the flush, so pending steps must be counted in: with 4 stored and 2 pending
    // steps, step 5 is accepted and step 6 refused.
    if (*step >= steps_with_pending(engine, *index))
      return std::unexpected(set_dialog_invalid(id, "step is out of range"));
  }
  // Placed after the parameter checks, so a refused call does not flush, and before the copy
  // below, which would otherwise miss the flushed steps and overwrite them on replacement.
  if (auto flushed = flush_if_recorded(engine, *index); !flushed)
    return std::unexpected(std::move(flushed.error()));
  std::vector<Action> next = library_actions(engine);
  Action &action = next[*index];
  action.dialogs = switched_dialogs(action, step, enabled);
  // `action` refers into `next`, so the answer is built before the list is moved away.
  json result{
      {"action", action.name},
      {"dialogs", std::vector<std::uint64_t>(action.dialogs.begin(), action.dialogs.end())}};
  replace_library_actions(engine, std::move(next));
  return result;
}

// Needs no flush, unlike set_step_dialogs: the set belongs to the action as a whole and no step
// index is involved.
EngineResult<json> assign_action_set(Engine &engine, const json &params) {
  const auto index = resolved_for_edit(engine, params, "actions.assignSet");
  if (!index)
    return std::unexpected(std::move(index.error()));
  auto set = set_name_param(params);
  if (!set)
    return std::unexpected(std::move(set.error()));
  std::vector<Action> next = library_actions(engine);
  Action &action = next[*index];
  // An empty optional clears the set, and the answer then shows null.
  action.set = *set;
  json result{{"action", action.name}, {"set", *set ? json(**set) : json(nullptr)}};
  replace_library_actions(engine, std::move(next));
  return result;
}

} // namespace engine::actions_cmds
