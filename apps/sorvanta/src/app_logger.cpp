/*
 * Sends each accepted log record to an echo, standard error by default, and to a size-capped file
 * that may be opened later. Until install_file supplies the descriptor, lines wait in a bounded
 * list, which is then replayed ahead of newer ones. One mutex guards the descriptor, the list and
 * the counters. The free log function goes through the installed process logger, or straight to
 * standard error when there is none.
 */
#include "app/app_logger.hpp"

#include <fmt/format.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <memory>

namespace app {

namespace {

thread_local std::string thread_name;

// Loops because write may take only part of the bytes. An interrupted call is retried; a result of
// zero counts as failure, so the loop cannot spin.
void write_all(int fd, std::string_view bytes, bool &failed) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      failed = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void echo_to_stderr(std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }

std::atomic<AppLogger *> installed{nullptr};

} // namespace

AppLogger::AppLogger(LogFilter filter, Echo echo)
    : filter_(std::move(filter)), max_level_(filter_.max_level()),
      echo_(echo ? std::move(echo) : Echo(echo_to_stderr)) {}

bool AppLogger::enabled(LogLevel level, std::string_view target) const noexcept {
  return level <= max_level_ && filter_.enabled(level, target);
}

void AppLogger::log(LogLevel level, std::string_view target, std::string_view message) {
  if (!enabled(level, target))
    return;
  if (message.ends_with('\n'))
    message.remove_suffix(1);
  const std::string line = format_log_line(std::chrono::system_clock::now(), level,
                                           current_thread_name(), target, message);
  // The echo runs before the lock is taken, so with several threads its order can differ from the
  // file's, and a custom echo may be entered concurrently.
  echo_(line);
  std::lock_guard guard(lock_);
  if (fd_ >= 0)
    write_to_file(line);
  else if (pending_.size() < kPendingLogLines)
    pending_.push_back(line);
  else if (dropped_ != UINT64_MAX)
    ++dropped_;
}

// The caller must hold lock_. A write failure closes the file for good.
void AppLogger::write_to_file(std::string_view line) {
  if (stopped_ || fd_ < 0)
    return;
  bool failed = false;
  // With a cap of 100 and 90 bytes written, a 10-byte line still fits, while an 11-byte one stops
  // the file. The closing notice is not counted, so the file can end slightly above the cap.
  if (written_ + line.size() > cap_) {
    stopped_ = true;
    write_all(
        fd_,
        fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_),
        failed);
  } else {
    written_ += line.size();
    write_all(fd_, line, failed);
  }
  if (failed) {
    ::close(fd_);
    fd_ = -1;
    stopped_ = true;
  }
}

// Takes ownership of fd: a second file, or one arriving after a stop, is closed at once.
void AppLogger::install_file(int fd) {
  std::lock_guard guard(lock_);
  if (fd_ >= 0 || stopped_) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  for (const auto &line : pending_)
    write_to_file(line);
  pending_.clear();
  // The replay may have closed the file on a write error, hence the second look at fd_.
  if (dropped_ > 0 && fd_ >= 0) {
    bool failed = false;
    write_all(
        fd_,
        fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_),
        failed);
    dropped_ = 0;
  }
}

void AppLogger::hold_lock(LockFile lock) {
  std::lock_guard guard(lock_file_lock_);
  lock_file_ = std::move(lock);
}

void AppLogger::set_cap(std::uint64_t cap) noexcept {
  std::lock_guard guard(lock_);
  cap_ = cap;
}

std::size_t AppLogger::pending_lines() const {
  std::lock_guard guard(lock_);
  return pending_.size();
}

std::string format_log_line(std::chrono::system_clock::time_point now, LogLevel level,
                            std::string_view thread, std::string_view target,
                            std::string_view message) {
  using namespace std::chrono;
  // A clock before 1970 is clamped to zero, since a negative remainder would garble the
  // milliseconds field.
  const auto since = std::max(now.time_since_epoch(), system_clock::duration::zero());
  const auto millis = duration_cast<milliseconds>(since).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}\n",
                     utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                     utc.tm_sec, millis % 1000, level_label(level), thread, target, message);
}

void set_thread_name(std::string_view name) {
  thread_name = std::string(name);
  // Linux allows 15 bytes plus the terminator and rejects longer names; log lines keep the full
  // name.
  const std::string system_name(name.substr(0, 15));
  pthread_setname_np(pthread_self(), system_name.c_str());
}

std::string current_thread_name() {
  if (!thread_name.empty())
    return thread_name;
  // On Linux the main thread's id equals the process id.
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid())
    return "main";
  return "?";
}

bool install_process_logger(LogFilter filter) {
  static std::unique_ptr<AppLogger> owner;
  static std::mutex guard;
  std::lock_guard lock(guard);
  if (owner)
    return false;
  owner = std::make_unique<AppLogger>(std::move(filter));
  // Published only once fully built, because log reads this pointer without taking the guard.
  installed.store(owner.get());
  return true;
}

AppLogger *process_logger() noexcept { return installed.load(); }

void log(LogLevel level, std::string_view target, std::string_view message) {
  if (auto *logger = process_logger()) {
    logger->log(level, target, message);
    return;
  }
  // Without a logger no filter applies, so every level is printed.
  const std::string line = format_log_line(std::chrono::system_clock::now(), level,
                                           current_thread_name(), target, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace app
