/*
 * Collects copies of the actions that some steps play, directly or through other actions, up to a
 * nesting limit. Scanning a list of steps queues the actions it plays, and the loop takes them
 * from the back, copies them and scans the copies in turn.
 */
#include "engine/called_actions.hpp"

#include "engine/action_library.hpp"
#include "engine/action_playback.hpp"

#include <nlohmann/json.hpp>

#include <map>

namespace engine {

void scan_play_steps(const std::vector<Action> &actions, std::vector<ActionStep> &steps,
                     std::uint32_t depth, std::vector<CalledAction> &queue) {
  for (ActionStep &step : steps) {
    if (step.id != "actions.play")
      continue;
    const auto index = resolve_action_param(actions, step.params.json(), "actions.play");
    if (!index)
      continue;
    // A step that gave an index now carries the name, which does not depend on the position in the
    // library.
    if (step.params.json().is_object())
      step.params.json()["action"] = actions[*index].name;
    queue.emplace_back(*index, depth);
  }
}

std::vector<Action> collect_called_actions(const std::vector<Action> &actions,
                                           std::vector<ActionStep> &steps) {
  std::vector<CalledAction> queue;
  scan_play_steps(actions, steps, 1, queue);
  std::map<std::size_t, Action> collected;
  while (!queue.empty()) {
    const auto [index, depth] = queue.back();
    queue.pop_back();
    // This also ends cycles: if A plays B and B plays A, the second A is already collected and is
    // dropped.
    if (depth > kMaxActionNesting || index >= actions.size() || collected.contains(index))
      continue;
    Action copy = actions[index];
    scan_play_steps(actions, copy.steps, depth + 1, queue);
    collected.emplace(index, std::move(copy));
  }
  // The map is keyed by index, so the result keeps library order.
  std::vector<Action> out;
  out.reserve(collected.size());
  for (auto &[index, action] : collected)
    out.push_back(std::move(action));
  return out;
}

} // namespace engine
