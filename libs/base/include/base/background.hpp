#pragma once
// Work that must hold up neither its caller nor the worker pool, such as waiting on the file
// system, runs here on a thread of its own. The runner owns those threads: finished ones are
// joined when the next task starts, the rest when the program exits (static destruction waits
// for a task still running). An exception escaping a task is caught on its thread and logged.

#include <functional>

namespace base {

// Starts `task` on a thread of its own; false (and the task dropped) when no thread could start.
[[nodiscard]] bool run_in_background(std::function<void()> task);

// Returns once every task started before the call has ended.
void wait_for_background_tasks();

} // namespace base
