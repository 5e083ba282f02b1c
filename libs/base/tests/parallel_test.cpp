#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelBands, VisitsEveryRowOnce) {
  for (std::int64_t grain : {1, 7, 64, 1000}) {
    std::vector<std::atomic<int>> seen(513);
    const bool done = base::parallel_bands(0, 513, grain, [&](std::int64_t b, std::int64_t e) {
      for (auto i = b; i < e; ++i)
        seen[static_cast<std::size_t>(i)].fetch_add(1);
    });
    EXPECT_TRUE(done);
    for (auto &s : seen)
      EXPECT_EQ(s.load(), 1) << "grain " << grain;
  }
}

TEST(ParallelBands, EmptyRangeRunsNothing) {
  int calls = 0;
  EXPECT_TRUE(base::parallel_bands(5, 5, 1, [&](auto, auto) { ++calls; }));
  EXPECT_TRUE(base::parallel_bands(5, 2, 1, [&](auto, auto) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST(ParallelBands, CancelStopsFurtherBands) {
  std::atomic<int> bands{0};
  const bool done = base::parallel_bands(
      0, 100000, 1, [&](auto, auto) { bands.fetch_add(1); }, [&] { return bands.load() >= 10; });
  EXPECT_FALSE(done);
  EXPECT_LT(bands.load(), 100000);
}

TEST(ParallelBands, CancelledBeforeStartRunsNothing) {
  int calls = 0;
  EXPECT_FALSE(base::parallel_bands(
      0, 10, 100, [&](auto, auto) { ++calls; }, [] { return true; }));
  EXPECT_EQ(calls, 0);
}

TEST(RunTogether, RunsEveryTaskTheFirstOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id first;
  std::atomic<int> others{0};
  std::vector<base::Task> tasks{[&] { first = std::this_thread::get_id(); }};
  for (int i = 0; i < 8; ++i)
    tasks.emplace_back([&] { others.fetch_add(1); });
  EXPECT_TRUE(base::run_together(tasks));
  EXPECT_EQ(first, caller);
  EXPECT_EQ(others.load(), 8);
  EXPECT_TRUE(base::run_together({}));
}

TEST(RunTogether, CancelSkipsTasksNotYetStarted) {
  std::atomic<int> ran{0};
  const std::vector<base::Task> tasks(4, [&] { ran.fetch_add(1); });
  EXPECT_FALSE(base::run_together(tasks, [] { return true; }));
  EXPECT_EQ(ran.load(), 0);
}

TEST(RunTogether, AnExceptionComesBackOnlyAfterAStartedTaskEnds) {
  std::atomic<bool> started{false}, done{false};
  const std::vector<base::Task> tasks{[&] {
                                        for (int i = 0; i < 1000 && !started; ++i)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                        throw std::runtime_error("first");
                                      },
                                      [&] {
                                        started = true;
                                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                        done = true;
                                      }};
  EXPECT_THROW((void)base::run_together(tasks), std::runtime_error);
  EXPECT_EQ(done.load(), started.load());
}

TEST(PoolConcurrency, IsAtLeastOneAndFollowsTheArena) {
  EXPECT_GE(base::pool_concurrency(), 1u);
  tbb::task_arena two(2);
  two.execute([] { EXPECT_EQ(base::pool_concurrency(), 2u); });
}

} // namespace
