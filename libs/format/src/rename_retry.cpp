/*
 * Renames a file and tries again while the failure is a denied permission, which can pass when
 * another process briefly holds the file. The short overload supplies the real rename and a real
 * sleep; the long one holds the loop and takes both as callables, so it can run without a file
 * system or delays.
 */
#include "format/rename_retry.hpp"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

namespace format {

namespace {

// Seven retries make eight attempts at most, with waits of 10, 20, 40, 80, 160, 320 and 640 ms,
// 1270 ms in all.
constexpr int kRetries = 7;
constexpr std::chrono::milliseconds kFirstWait{10};

IoResult system_rename(const std::string &from, const std::string &to) {
  if (std::rename(from.c_str(), to.c_str()) == 0)
    return {};
  // Saved at once, since later library calls may overwrite `errno`.
  const int error = errno;
  return std::unexpected(
      IoError{static_cast<std::errc>(error), std::system_category().message(error)});
}

std::chrono::milliseconds doubled(std::chrono::milliseconds wait) {
  constexpr auto largest = std::numeric_limits<std::chrono::milliseconds::rep>::max();
  // Compares with half the maximum before multiplying, so the doubling saturates instead of
  // overflowing.
  return wait.count() > largest / 2 ? std::chrono::milliseconds(largest) : wait * 2;
}

} // namespace

IoResult rename_with_retry(const std::string &from, const std::string &to) {
  return rename_with_retry(from, to, system_rename, [](std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
  });
}

IoResult rename_with_retry(const std::string &from, const std::string &to,
                           const RenameAttempt &attempt, const RetryWait &wait) {
  std::chrono::milliseconds next_wait = kFirstWait;
  for (int retries_left = kRetries;; --retries_left) {
    IoResult result = attempt(from, to);
    // Success, any other error, or the last permitted failure ends the loop, and the caller gets
    // that attempt's own result.
    if (result || result.error().kind != std::errc::permission_denied || retries_left == 0)
      return result;
    wait(next_wait);
    next_wait = doubled(next_wait);
  }
}

} // namespace format
