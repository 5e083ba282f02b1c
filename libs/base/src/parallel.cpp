#include "base/parallel.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>

namespace base {

bool parallel_bands(std::int64_t begin, std::int64_t end, std::int64_t grain, const BandFn &fn,
                    const CancelCheck &cancel) {
  if (end <= begin)
    return !cancelled(cancel);
  grain = std::max<std::int64_t>(grain, 1);
  if (end - begin <= grain) {
    if (cancelled(cancel))
      return false;
    fn(begin, end);
    return true;
  }

  std::atomic<bool> stopped{false};
  tbb::task_group_context context;
  tbb::parallel_for(
      tbb::blocked_range<std::int64_t>(begin, end, static_cast<std::size_t>(grain)),
      [&](const tbb::blocked_range<std::int64_t> &band) {
        if (stopped.load(std::memory_order_relaxed))
          return;
        if (cancelled(cancel)) {
          stopped.store(true, std::memory_order_relaxed);
          context.cancel_group_execution();
          return;
        }
        fn(band.begin(), band.end());
      },
      tbb::simple_partitioner{}, context);
  return !stopped.load();
}

bool run_together(const std::vector<Task> &tasks, const CancelCheck &cancel) {
  if (tasks.empty())
    return !cancelled(cancel);
  std::atomic<bool> skipped{false};
  const auto guarded = [&](const Task &task) {
    if (cancelled(cancel))
      skipped.store(true, std::memory_order_relaxed);
    else
      task();
  };
  tbb::task_group group;
  for (std::size_t i = 1; i < tasks.size(); ++i)
    group.run([&guarded, &task = tasks[i]] { guarded(task); });
  try {
    guarded(tasks.front());
  } catch (...) {
    group.cancel();
    group.wait();
    throw;
  }
  group.wait();
  return !skipped.load();
}

void run_isolated(const Task &fn) {
  tbb::this_task_arena::isolate([&] { fn(); });
}

std::size_t pool_concurrency() noexcept {
  return static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

} // namespace base
