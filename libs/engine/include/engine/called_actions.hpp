#pragma once
// The actions a list of steps plays, directly or through the actions those play: what a droplet
// carries along so that its Play Action steps find their actions in another session. Play Action
// steps that name their action by index are rewritten to name it, since the library they meet
// there is not this one; steps whose action does not resolve are passed over. Calls are followed
// to the same depth as playback allows.

#include "engine/action.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

// An action to collect: its library index and the call depth it was found at.
using CalledAction = std::pair<std::size_t, std::uint32_t>;

// Queues every "actions.play" step of `steps` whose action resolves in `actions`, naming it by
// name in the step's parameters (when they are an object).
void scan_play_steps(const std::vector<Action> &actions, std::vector<ActionStep> &steps,
                     std::uint32_t depth, std::vector<CalledAction> &queue);

// Copies of the actions `steps` play, each once, in library order; `steps` have their play steps
// rewritten the same way.
std::vector<Action> collect_called_actions(const std::vector<Action> &actions,
                                           std::vector<ActionStep> &steps);

} // namespace engine
