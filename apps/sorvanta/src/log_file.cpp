/*
 * Opens the log file for this process, and keeps processes that share a log folder from writing to
 * each other's files. Whoever gets the main lock rotates the old logs and writes the main one; a
 * process that finds it taken writes a log named after its process id. A separate rotate lock
 * covers clean-up, rotation and opening. The descriptor and the held lock both end up with the
 * logger.
 */
#include "app/log_file.hpp"

#include "app/launch_options.hpp"
#include "app/process_log_order.hpp"

#include <fmt/format.h>
#include <fmt/std.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "sorvanta";

std::optional<std::uint32_t> per_process_pid(std::string_view name) {
  if (!name.starts_with("lumivandre-") || !name.ends_with(".log"))
    return std::nullopt;
  // The prefix has 11 characters and the suffix 4. For "lumivandre-42.log", 17 long, this takes 2
  // characters from position 11, giving "42".
  const std::string_view digits = name.substr(11, name.size() - 15);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // All characters are digits by now, so this catches numbers too large for 32 bits.
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return pid;
}

// A log is stale if its lock file can't be opened or nobody holds the lock. The file is opened
// without creating it, so the test leaves no new lock files behind.
bool is_stale(const fs::path &logs, std::uint32_t pid) {
  std::string error;
  LockFile lock =
      LockFile::open((logs / fmt::format("lumivandre-{}.lock", pid)).string(), false, error);
  if (!lock.is_open())
    return true;
  const bool free = lock.try_lock().outcome == LockOutcome::Locked;
  lock.unlock();
  return free;
}

void clean_stale_logs(const fs::path &logs) {
  std::error_code ec;
  fs::directory_iterator it(logs, ec);
  if (ec)
    return;
  std::vector<ProcessLogEntry> stale;
  for (const auto &entry : it) {
    const auto pid = per_process_pid(entry.path().filename().string());
    if (!pid || !is_stale(logs, *pid))
      continue;
    std::error_code time_error;
    stale.push_back({entry.last_write_time(time_error), *pid});
  }
  order_process_logs(stale);
  // The first two entries in the sorted order are kept and the rest are removed with their lock
  // files; of five stale logs, three go.
  for (std::size_t i = 2; i < stale.size(); ++i) {
    std::error_code ignored;
    fs::remove(logs / fmt::format("lumivandre-{}.log", stale[i].process_id), ignored);
    fs::remove(logs / fmt::format("lumivandre-{}.lock", stale[i].process_id), ignored);
  }
}

int create_truncated(const fs::path &path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0644);
}

// A rename whose source is missing is skipped; false on any other failure.
bool rename_if_present(const fs::path &from, const fs::path &to, std::string &error) {
  if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT)
    return true;
  error = fmt::format("{}: {}", from.string(), system_error_text(errno));
  return false;
}

// The outcome of opening a log: fd stays -1 on failure, with the cause in error. held carries the
// lock only if it was really obtained.
struct Opened {
  int fd = -1;
  fs::path path;
  LockFile held;
  std::string error;
};

Opened open_main_log(const fs::path &logs, LockFile lock, bool keep_lock) {
  Opened out;
  // The older file must move first. Renaming the current log to index 1 before index 1 has become
  // 2 would overwrite it. The previous index 2 is replaced, so at most two old logs remain.
  if (!rename_if_present(log_file_path(logs, 1), log_file_path(logs, 2), out.error) ||
      !rename_if_present(log_file_path(logs, 0), log_file_path(logs, 1), out.error))
    return out;
  out.path = log_file_path(logs, 0);
  out.fd = create_truncated(out.path);
  if (out.fd < 0) {
    out.error = fmt::format("{}: {}", out.path.string(), system_error_text(errno));
    return out;
  }
  if (keep_lock)
    out.held = std::move(lock);
  return out;
}

// Failing to open the lock file is an error, but failing to lock it isn't: the log is still
// opened, just without a held lock.
Opened open_process_log(const fs::path &logs, std::uint32_t pid) {
  Opened out;
  const fs::path lock_path = logs / fmt::format("lumivandre-{}.lock", pid);
  LockFile lock = LockFile::open(lock_path.string(), true, out.error);
  if (!lock.is_open()) {
    out.error = fmt::format("{}: {}", lock_path.string(), out.error);
    return out;
  }
  const bool locked = lock.try_lock().outcome == LockOutcome::Locked;
  out.path = logs / fmt::format("lumivandre-{}.log", pid);
  out.fd = create_truncated(out.path);
  if (out.fd < 0) {
    out.error = fmt::format("{}: {}", out.path.string(), system_error_text(errno));
    return out;
  }
  if (locked)
    out.held = std::move(lock);
  return out;
}

Opened open_under_rotate_lock(const fs::path &logs, std::uint32_t pid) {
  clean_stale_logs(logs);
  Opened out;
  const fs::path main_lock = logs / "lumivandre.lock";
  LockFile lock = LockFile::open(main_lock.string(), true, out.error);
  if (!lock.is_open()) {
    out.error = fmt::format("{}: {}", main_lock.string(), out.error);
    return out;
  }
  const LockAttempt attempt = lock.try_lock();
  // Another process is using the main log, so it must be neither renamed nor truncated. If locking
  // failed for some other reason, the main log is used anyway, without a lock to hold.
  if (attempt.outcome == LockOutcome::HeldElsewhere)
    return open_process_log(logs, pid);
  const bool keep = attempt.outcome == LockOutcome::Locked;
  return open_main_log(logs, std::move(lock), keep);
}

} // namespace

fs::path log_file_path(const fs::path &logs, unsigned index) {
  if (index == 0)
    return logs / "lumivandre.log";
  return logs / fmt::format("lumivandre.{}.log", index);
}

// Returns the path in use, or nothing after logging a warning, so a launch can continue without a
// log file.
std::optional<fs::path> open_log_file(AppLogger &logger, const fs::path &logs, std::uint32_t pid) {
  Opened opened;
  std::error_code ec;
  fs::create_directories(logs, ec);
  if (ec) {
    opened.error = ec.message();
  } else {
    std::string ignored;
    LockFile rotate = LockFile::open((logs / "rotate.lock").string(), true, ignored);
    // Waits for other starting processes, since two rotating at once could rename each other's new
    // log. If this lock can't be had, opening goes ahead without it.
    const bool rotating = rotate.is_open() && rotate.lock_waiting(ignored);
    opened = open_under_rotate_lock(logs, pid);
    if (rotating)
      rotate.unlock();
  }
  if (opened.fd < 0) {
    logger.log(LogLevel::Warn, kTarget,
               fmt::format("no log file: {}: {}", logs.string(), opened.error));
    return std::nullopt;
  }
  logger.install_file(opened.fd);
  // The logger keeps the lock, because other processes judge by it whether this log is still in
  // use.
  logger.hold_lock(std::move(opened.held));
  logger.log(LogLevel::Info, kTarget,
             fmt::format("Sorvanta {}, log file {}", version_text(), opened.path.string()));
  return opened.path;
}

} // namespace app
