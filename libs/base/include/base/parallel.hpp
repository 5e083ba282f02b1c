#pragma once
// The one parallel helper of the tree. Kernels never start threads; they hand a range of rows
// (or items) to `parallel_bands`, which splits it over the oneTBB worker pool in bands of at
// least `grain` rows and runs inline when the whole range is one band.
//
// The cancel check is asked before each band; once it answers true no further band starts and
// the call returns false. A band that has started always runs to its end, so a kernel that
// needs finer cancellation asks the check itself inside the band. `run_together` follows the same
// rule for a few unlike tasks.

#include "base/cancel.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace base {

using BandFn = std::function<void(std::int64_t begin, std::int64_t end)>;

// Runs fn over [begin, end) in bands; returns true when every band ran, false when cancelled.
[[nodiscard]] bool parallel_bands(std::int64_t begin, std::int64_t end, std::int64_t grain,
                                  const BandFn &fn, const CancelCheck &cancel = {});

using Task = std::function<void()>;

// Runs the tasks side by side: the first on the calling thread (which keeps its thread-local
// state), the others on the pool. The cancel check is asked before each task starts; returns
// true when every task ran, false when one was skipped. Returns only once every started task
// has ended; an exception from a task is passed on after that.
[[nodiscard]] bool run_together(const std::vector<Task> &tasks, const CancelCheck &cancel = {});

// Runs fn so that the calling thread, while it waits inside fn for pool work, takes up no
// outside task: a computation that others wait for cannot end up waiting on itself.
void run_isolated(const Task &fn);

// How many threads the pool runs work on from here (the calling thread included), at least 1:
// what code sizes its bands or its own library's threads by.
[[nodiscard]] std::size_t pool_concurrency() noexcept;

} // namespace base
