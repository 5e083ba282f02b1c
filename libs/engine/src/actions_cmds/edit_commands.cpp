// "actions.delete", "actions.toggle" and "actions.move": editing the steps and the order of the
// library. Each refuses while an action plays, counts the pending recorded steps of the action
// being recorded and moves them into it before changing it.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"
#include "engine/param_integer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <numeric>
#include <optional>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

EngineError edit_invalid(std::string_view id, std::string message) {
  return EngineError::invalid_params(std::string(id), std::move(message));
}

// A missing key and an unusable value give the same error.
EngineResult<std::uint64_t> move_index_param(const json &params, std::string_view key) {
  const auto it = params.find(key);
  const auto index = it == params.end() ? std::nullopt : non_negative_integer(*it);
  if (!index)
    return std::unexpected(
        edit_invalid("actions.move", fmt::format("{} must be a non-negative integer", key)));
  return *index;
}

// Refuses during playback, then resolves "action".
EngineResult<std::size_t> edited_action(const Engine &engine, const json &params,
                                        std::string_view id) {
  if (auto allowed = refuse_during_playback(engine, id); !allowed)
    return std::unexpected(std::move(allowed.error()));
  return resolve_action_param(library_actions(engine), params, id);
}

// A set iterates in ascending order, so the array comes out sorted and without duplicates.
json index_array(const std::set<std::uint64_t> &indices) {
  return json(std::vector<std::uint64_t>(indices.begin(), indices.end()));
}

// The indices 0 to count - 1: a count of 3 gives {0, 1, 2}, and 0 gives an empty set.
std::set<std::uint64_t> every_step(std::size_t count) {
  std::vector<std::uint64_t> all(count);
  std::iota(all.begin(), all.end(), std::uint64_t{0});
  return {all.begin(), all.end()};
}

// Checks the step first, then flushes the pending steps, then edits a copy of the library and puts
// it back whole. A refusal by the checks comes before the flush, so it changes nothing.
EngineResult<json> delete_step(Engine &engine, std::size_t index, const json &step) {
  constexpr std::string_view id = "actions.delete";
  const auto s = non_negative_integer(step);
  if (!s)
    return std::unexpected(edit_invalid(id, "step must be a non-negative integer"));
  // With 3 stored and 2 pending steps, 4 is the last index that passes.
  if (*s >= steps_with_pending(engine, index))
    return std::unexpected(edit_invalid(id, "step is out of range"));
  if (auto flushed = flush_if_recorded(engine, index); !flushed)
    return std::unexpected(std::move(flushed.error()));
  // Copied after the flush: an earlier copy would lack the pending steps, and the erase could then
  // run past the end.
  std::vector<Action> next = library_actions(engine);
  Action &action = next[index];
  action.steps.erase(action.steps.begin() + static_cast<std::ptrdiff_t>(*s));
  // The marks are step indices, so left alone they would point at the wrong steps after the erase.
  remove_step_marks(action, *s);
  // Built before `next` is moved away, because `action` refers into it.
  json result{{"action", action.name}, {"deletedStep", *s}, {"steps", action.steps.size()}};
  replace_library_actions(engine, std::move(next));
  return result;
}

// The new disabled set: one step switched, or every step.
std::set<std::uint64_t> toggled(const Action &action, std::optional<std::uint64_t> step,
                                std::optional<bool> enabled) {
  std::set<std::uint64_t> disabled = action.disabled;
  if (step) {
    // Without an explicit value the step flips: a disabled one is enabled and an enabled one
    // disabled.
    const bool enable = enabled ? *enabled : disabled.contains(*step);
    if (enable)
      disabled.erase(*step);
    else
      disabled.insert(*step);
    return disabled;
  }
  // Without an explicit value, a single disabled step is enough to enable them all. With 3 steps
  // and {1} disabled the result is empty; toggling again gives {0, 1, 2}.
  const bool enable = enabled ? *enabled : !disabled.empty();
  return enable ? std::set<std::uint64_t>{} : every_step(action.steps.size());
}

// Moves the recorded index with the action moved from `from` to `to`.
void follow_recorded_index(Engine &engine, std::uint64_t from, std::uint64_t to) {
  if (!engine.recording)
    return;
  std::uint64_t &r = engine.recording->action;
  // Moving 1 to 3 pulls the actions at 2 and 3 down to 1 and 2, and moving 3 to 1 pushes those at
  // 1 and 2 up to 2 and 3. An index outside the moved range keeps its value.
  if (r == from)
    r = to;
  else if (from < r && r <= to)
    r -= 1;
  else if (to <= r && r < from)
    r += 1;
}

EngineResult<json> move_step(Engine &engine, std::size_t index, const json &params,
                             std::uint64_t to) {
  auto step = move_index_param(params, "step");
  if (!step)
    return std::unexpected(std::move(step.error()));
  const std::uint64_t count = steps_with_pending(engine, index);
  // `to` must be below the count, not equal to it, because the list is one shorter when the step
  // is put back.
  if (*step >= count || to >= count)
    return std::unexpected(edit_invalid("actions.move", "step or destination is out of range"));
  if (auto flushed = flush_if_recorded(engine, index); !flushed)
    return std::unexpected(std::move(flushed.error()));
  std::vector<Action> next = library_actions(engine);
  Action &action = next[index];
  ActionStep moved = std::move(action.steps[*step]);
  action.steps.erase(action.steps.begin() + static_cast<std::ptrdiff_t>(*step));
  // `to` is the index the step has after the move. With A, B, C and step 0 moved to 2, the erase
  // leaves B, C and the insert gives B, C, A.
  action.steps.insert(action.steps.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  move_step_marks(action, *step, to);
  json result{{"action", action.name}, {"step", to}};
  replace_library_actions(engine, std::move(next));
  return result;
}

} // namespace

EngineResult<json> delete_action(Engine &engine, const json &params) {
  constexpr std::string_view id = "actions.delete";
  auto index = edited_action(engine, params, id);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // A "step" that is present but null still goes to the step deletion, so it does not end up
  // deleting the whole action.
  if (const auto step = params.find("step"); step != params.end())
    return delete_step(engine, *index, *step);
  // The recording refers to its action by index, and an erase could leave that index on another
  // action or past the end.
  if (engine.recording)
    return std::unexpected(edit_invalid(id, "stop recording before deleting an action"));
  std::vector<Action> next = library_actions(engine);
  const std::string name = next[*index].name;
  next.erase(next.begin() + static_cast<std::ptrdiff_t>(*index));
  replace_library_actions(engine, std::move(next));
  return json{{"deleted", name}};
}

EngineResult<json> toggle_action_steps(Engine &engine, const json &params) {
  constexpr std::string_view id = "actions.toggle";
  auto index = edited_action(engine, params, id);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // Null counts as absent for both parameters, which leaves the choice between enabling and
  // disabling to the current marks.
  std::optional<bool> enabled;
  if (const auto it = params.find("enabled"); it != params.end() && !it->is_null()) {
    if (!it->is_boolean())
      return std::unexpected(edit_invalid(id, "\"enabled\" must be true or false"));
    enabled = it->get<bool>();
  }
  std::optional<std::uint64_t> step;
  if (const auto it = params.find("step"); it != params.end() && !it->is_null()) {
    step = non_negative_integer(*it);
    if (!step)
      return std::unexpected(edit_invalid(id, "step must be a non-negative integer"));
    if (*step >= steps_with_pending(engine, *index))
      return std::unexpected(edit_invalid(id, "step is out of range"));
  }
  // Comes after the checks, so a refused call leaves the pending steps pending, and before the
  // copy, so switching every step covers them too.
  if (auto flushed = flush_if_recorded(engine, *index); !flushed)
    return std::unexpected(std::move(flushed.error()));
  std::vector<Action> next = library_actions(engine);
  Action &action = next[*index];
  action.disabled = toggled(action, step, enabled);
  json result{{"action", action.name}, {"disabled", index_array(action.disabled)}};
  replace_library_actions(engine, std::move(next));
  return result;
}

EngineResult<json> move_action(Engine &engine, const json &params) {
  constexpr std::string_view id = "actions.move";
  auto index = edited_action(engine, params, id);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // Read before the branch because both forms need it: it is a step index when "step" is given and
  // an action index otherwise.
  auto to = move_index_param(params, "to");
  if (!to)
    return std::unexpected(std::move(to.error()));
  if (params.contains("step"))
    return move_step(engine, *index, params, *to);
  std::vector<Action> next = library_actions(engine);
  // The last valid destination is size - 1, since the erase below shortens the list before the
  // insert.
  if (*to >= next.size())
    return std::unexpected(edit_invalid(id, "destination is out of range"));
  Action moved = std::move(next[*index]);
  const std::string name = moved.name;
  next.erase(next.begin() + static_cast<std::ptrdiff_t>(*index));
  next.insert(next.begin() + static_cast<std::ptrdiff_t>(*to), std::move(moved));
  // The recording would carry on into a different action if its index stayed put while the order
  // changed.
  follow_recorded_index(engine, *index, *to);
  replace_library_actions(engine, std::move(next));
  return json{{"action", name}, {"index", *to}};
}

} // namespace engine::actions_cmds
