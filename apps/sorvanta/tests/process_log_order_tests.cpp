// The newest-first order of the per-process log files.

#include "app/process_log_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<int, std::uint32_t>; // (seconds, process id)

// Feeds pairs of seconds and process id through order_process_logs, which reorders the entries in
// place, and turns them back into pairs so that whole lists can be compared.
std::vector<Pair> ordered_logs(std::vector<Pair> input) {
  std::vector<app::ProcessLogEntry> entries;
  for (const auto &[seconds, id] : input)
    entries.push_back({std::filesystem::file_time_type(std::chrono::seconds(seconds)), id});
  app::order_process_logs(entries);
  std::vector<Pair> out;
  for (const app::ProcessLogEntry &entry : entries)
    out.emplace_back(
        std::chrono::duration_cast<std::chrono::seconds>(entry.last_write.time_since_epoch())
            .count(),
        entry.process_id);
  return out;
}

TEST(ProcessLogOrder, LaterTimeFirstThenLargerProcessIdInEveryInputOrder) {
  std::vector<Pair> input = {{5, 7}, {6, 1}, {5, 9}};
  // next_permutation stops after the last arrangement in sorted order, so only a sorted start
  // visits all six.
  std::sort(input.begin(), input.end());
  do {
    // 6 s comes first although its id is the smallest; the tie at 5 s puts id 9 before 7.
    EXPECT_EQ(ordered_logs(input), (std::vector<Pair>{{6, 1}, {5, 9}, {5, 7}}));
  } while (std::next_permutation(input.begin(), input.end()));
  // Covers a time before the clock's epoch and the largest 32-bit id, which a signed comparison
  // would put below 2.
  EXPECT_EQ(ordered_logs({{-3, 4}, {0, 2}, {0, 4294967295u}}),
            (std::vector<Pair>{{0, 4294967295u}, {0, 2}, {-3, 4}}));
}

TEST(ProcessLogOrder, ZeroOrOneEntryIsLeftAlone) {
  EXPECT_TRUE(ordered_logs({}).empty());
  EXPECT_EQ(ordered_logs({{3, 8}}), (std::vector<Pair>{{3, 8}}));
}

} // namespace
