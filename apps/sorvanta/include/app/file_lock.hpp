#pragma once
// Whole-file advisory locks between processes (flock): exclusive, tried without waiting. The
// system releases a lock when its holder ends, so a lock left by a crashed process never
// blocks the next start. A lock held by another process is told apart from other failures.

#include <string>

namespace app {

enum class LockOutcome { Locked, HeldElsewhere, Failed };

struct LockAttempt {
  LockOutcome outcome = LockOutcome::Failed;
  std::string error; // the system's text when Failed
};

// An open file descriptor, closed (and so unlocked) with the object.
class LockFile {
public:
  LockFile() = default;
  explicit LockFile(int fd) noexcept : fd_(fd) {}
  LockFile(LockFile &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LockFile &operator=(LockFile &&other) noexcept;
  LockFile(const LockFile &) = delete;
  LockFile &operator=(const LockFile &) = delete;
  ~LockFile() { close(); }

  // Opens for reading and writing; `create` makes a missing file. Never truncates.
  [[nodiscard]] static LockFile open(const std::string &path, bool create, std::string &error);
  [[nodiscard]] LockAttempt try_lock() const;
  // Waits until the lock is taken; false with `error` on failure.
  [[nodiscard]] bool lock_waiting(std::string &error) const;
  void unlock() const noexcept;
  void close() noexcept;
  [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }
  [[nodiscard]] int fd() const noexcept { return fd_; }

private:
  int fd_ = -1;
};

// The system's text for an errno value.
[[nodiscard]] std::string system_error_text(int error);

} // namespace app
