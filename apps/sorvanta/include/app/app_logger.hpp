#pragma once
// The editor's one process-wide logger. Every record that passes the filter is formatted as one
// line ("2026-01-02T03:04:05.678Z INFO  [main] target: message"), echoed to standard error and
// written to the log file once it is open; until then the first 512 lines wait in memory and
// the rest are only counted. The file stops (quietly) at 16 MiB or at its first failed write.
// Any thread may log: formatting and the echo happen outside the lock.

#include "app/file_lock.hpp"
#include "app/log_filter.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::size_t kPendingLogLines = 512;
inline constexpr std::uint64_t kLogFileCap = 16'777'216;

class AppLogger {
public:
  // `echo` receives every formatted line (standard error in the program).
  using Echo = std::function<void(std::string_view)>;
  explicit AppLogger(LogFilter filter, Echo echo = {});

  [[nodiscard]] bool enabled(LogLevel level, std::string_view target) const noexcept;
  void log(LogLevel level, std::string_view target, std::string_view message);

  // Installs the open file (a descriptor it then owns), writes what was pending and the dropped
  // notice. The first file stays; a later one is closed.
  void install_file(int fd);
  // Keeps the lock file of the log for the life of the process.
  void hold_lock(LockFile lock);
  void set_cap(std::uint64_t cap) noexcept; // tests use a small cap
  [[nodiscard]] std::size_t pending_lines() const;

private:
  void write_to_file(std::string_view line);

  LogFilter filter_;
  LogLevel max_level_;
  Echo echo_;
  mutable std::mutex lock_;
  int fd_ = -1;
  std::vector<std::string> pending_;
  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t cap_ = kLogFileCap;
  bool stopped_ = false;
  std::mutex lock_file_lock_;
  LockFile lock_file_;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ LEVEL [thread] target: message\n".
[[nodiscard]] std::string format_log_line(std::chrono::system_clock::time_point now, LogLevel level,
                                          std::string_view thread, std::string_view target,
                                          std::string_view message);

// Names the calling thread for log lines (and for the system, cut to 15 bytes).
void set_thread_name(std::string_view name);
// "main" on the main thread, the given name, or "?".
[[nodiscard]] std::string current_thread_name();

// The process logger: installed once; false when one was installed before.
bool install_process_logger(LogFilter filter);
// The installed logger, or null.
[[nodiscard]] AppLogger *process_logger() noexcept;
// Logs through the process logger; without one the record goes to standard error unfiltered.
void log(LogLevel level, std::string_view target, std::string_view message);

} // namespace app
