#include "base/background.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

TEST(Background, TasksRunOnTheirOwnThreadsAndAreWaitedFor) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> ended{0};
  std::atomic<bool> elsewhere{true};
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(base::run_in_background([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (std::this_thread::get_id() == caller)
        elsewhere = false;
      ended.fetch_add(1);
    }));
  base::wait_for_background_tasks();
  EXPECT_EQ(ended.load(), 8);
  EXPECT_TRUE(elsewhere.load());
}

TEST(Background, AThrowingTaskEndsAloneAndLaterTasksStillRun) {
  ASSERT_TRUE(base::run_in_background([] { throw std::runtime_error("lost file"); }));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(base::run_in_background([&] { ran = true; }));
  base::wait_for_background_tasks();
  EXPECT_TRUE(ran.load());
}

} // namespace
