// Rename with retry: the attempts, the waits between them and the errors that end it.

#include "format/rename_retry.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// A destination that refuses the rename until `held_for` of waiting has passed.
struct HeldTarget {
  // Compared with the waiting reported to this object, not with a clock, so the tests never sleep.
  std::chrono::milliseconds held_for;
  std::chrono::milliseconds waited{0};
  int attempts = 0;
  std::vector<std::chrono::milliseconds> waits;

  // Ignores both names. Waiting exactly as long as held_for is enough, because the comparison is
  // strict.
  format::IoResult attempt(const std::string &, const std::string &) {
    ++attempts;
    if (waited < held_for)
      return std::unexpected(format::IoError{std::errc::permission_denied, "Permission denied"});
    return {};
  }
  void wait(std::chrono::milliseconds w) {
    waits.push_back(w);
    waited += w;
  }
};

format::IoResult rename_held(HeldTarget &target) {
  return format::rename_with_retry(
      "a.tmp", "a",
      [&](const std::string &from, const std::string &to) { return target.attempt(from, to); },
      [&](std::chrono::milliseconds w) { target.wait(w); });
}

TEST(FormatRenameRetry, BrieflyHeldTargetIsReplacedAfterGrowingWaits) {
  HeldTarget target{50ms, 0ms, 0, {}};
  EXPECT_THAT(rename_held(target), testing_support::HasValue());
  // Attempts after 0, 10 and 30 ms of waiting are refused; the third wait brings the total to 70
  // ms, past the 50, and the fourth succeeds.
  EXPECT_EQ(target.attempts, 4);
  EXPECT_EQ(target.waits, (std::vector{10ms, 20ms, 40ms}));
}

TEST(FormatRenameRetry, LongHeldTargetEndsWithAccessDeniedAfterEightAttempts) {
  HeldTarget target{2000ms, 0ms, 0, {}};
  EXPECT_THAT(rename_held(target), testing_support::HasErrorText("Permission denied"));
  EXPECT_EQ(target.attempts, 8);
  // Seven waits lie between eight attempts, doubling from 10 to 640 ms: 10+20+40+80+160+320+640 =
  // 1270. Nothing is waited after the last refusal.
  EXPECT_EQ(target.waited, 1270ms);
}

TEST(FormatRenameRetry, OtherErrorsEndAtOnce) {
  const auto dir = std::filesystem::temp_directory_path() / "format_rename_retry_test";
  // Clears what an interrupted run may have left, since the folder name is fixed.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "missing").string();
  // This overload takes no callables and works on the real file system.
  auto result = format::rename_with_retry(missing, (dir / "to").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, std::errc::no_such_file_or_directory);
  // The temporary stream closes at the end of this statement, so the file is complete and closed
  // before it is renamed.
  std::ofstream(dir / "from") << "x";
  EXPECT_THAT(format::rename_with_retry((dir / "from").string(), (dir / "to").string()),
              testing_support::HasValue());
  EXPECT_TRUE(std::filesystem::exists(dir / "to"));
  std::filesystem::remove_all(dir);
}

} // namespace
