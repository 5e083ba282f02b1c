/*
 * Wraps a file descriptor and the advisory flock on it: a caller opens a path, tries or waits for
 * the exclusive lock, then unlocks or closes. A descriptor of -1 means nothing is open, and
 * failures come back as text rather than as exceptions.
 */
#include "app/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace app {

std::string system_error_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

LockFile &LockFile::operator=(LockFile &&other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    // Empties the source, so that closing it later can't close the descriptor now held here.
    other.fd_ = -1;
  }
  return *this;
}

LockFile LockFile::open(const std::string &path, bool create, std::string &error) {
  const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0)
    error = system_error_text(errno);
  return LockFile(fd);
}

LockAttempt LockFile::try_lock() const {
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
    return {LockOutcome::Locked, {}};
  const int error = errno;
  if (error == EWOULDBLOCK)
    return {LockOutcome::HeldElsewhere, {}};
  return {LockOutcome::Failed, system_error_text(error)};
}

bool LockFile::lock_waiting(std::string &error) const {
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal can interrupt the blocking wait, so EINTR starts it again instead of reporting a
    // failure.
    if (errno == EINTR)
      continue;
    error = system_error_text(errno);
    return false;
  }
  return true;
}

void LockFile::unlock() const noexcept {
  if (fd_ >= 0)
    ::flock(fd_, LOCK_UN);
}

void LockFile::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

} // namespace app
