#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
