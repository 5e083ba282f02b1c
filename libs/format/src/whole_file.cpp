/*
 * Reads a whole file into one vector. read_whole_file takes the size from the open descriptor, has
 * reserve_for_file claim that much memory up front, then calls read_some until a read returns 0
 * bytes, the end of the file. The size is a hint for the reservation, not a limit on what is read.
 * Failures to open, reserve or read come back as an IoError.
 */
#include "format/whole_file.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace format {
namespace {

IoError os_error(int code) { return IoError{static_cast<std::errc>(code), std::strerror(code)}; }

// Closes the descriptor on every way out of the reader. A copy would close it a second time, so it
// must stay the single owner.
struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0)
      ::close(fd);
  }
};

// Reads into the reserved room while there is some, so the buffer is not moved; past it (a file
// that grew, or a size that could not be read) through a small buffer appended to the end.
std::expected<std::size_t, IoError> read_some(int fd, std::vector<std::uint8_t> &out,
                                              std::size_t chunk) {
  const std::size_t before = out.size();
  const std::size_t room = out.capacity() - before;
  std::uint8_t spill[65536];
  // With a capacity of 10 and a chunk of 4, full reads ask for 4, 4 and 2 bytes; the next one goes
  // to the spill buffer and finds the end.
  const std::size_t want = room > 0 ? std::min(chunk, room) : std::min(chunk, sizeof spill);
  std::uint8_t *target = spill;
  if (room > 0) {
    out.resize(before + want);
    target = out.data() + before;
  }
  ssize_t got = 0;
  do
    got = ::read(fd, target, want);
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    // Saved before any other call can change errno.
    const int code = errno;
    out.resize(before);
    return std::unexpected(os_error(code));
  }
  if (room > 0) {
    // A read may return less than asked, so the zeros that resize added past the received bytes
    // are cut off.
    out.resize(before + static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
  }
  try {
    out.insert(out.end(), spill, spill + got);
  } catch (const std::exception &) {
    return std::unexpected(IoError{std::errc::not_enough_memory,
                                   fmt::format("not enough memory to read the whole file ({})",
                                               decimal_size_text(before + got))});
  }
  return static_cast<std::size_t>(got);
}

} // namespace

// Units step by 1000, not 1024: 999 gives "999 bytes" and 1500000 gives "1.50 MB". From TB on the
// number just grows.
std::string decimal_size_text(std::uint64_t size) {
  if (size < 1000)
    return fmt::format("{} bytes", size);
  static constexpr const char *kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(size) / 1000.0;
  std::size_t unit = 0;
  while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

std::expected<std::vector<std::uint8_t>, IoError> reserve_for_file(std::uint64_t size) {
  std::vector<std::uint8_t> out;
  try {
    // Also guards the cast to size_t below; the throw joins reserve's own failures in one handler.
    if (size > out.max_size())
      throw std::length_error("size");
    out.reserve(static_cast<std::size_t>(size));
  } catch (const std::exception &) {
    return std::unexpected(IoError{
        std::errc::not_enough_memory,
        fmt::format("not enough memory to read the whole file ({})", decimal_size_text(size))});
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::string &path,
                                                                  std::uint64_t chunk_bytes) {
  FileHandle file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    return std::unexpected(os_error(errno));
  struct stat info {};
  // A failed fstat or a size of zero reserves nothing, and the data then comes in through the
  // spill buffer.
  const std::uint64_t size = ::fstat(file.fd, &info) == 0 && info.st_size > 0
                                 ? static_cast<std::uint64_t>(info.st_size)
                                 : 0;
  auto out = reserve_for_file(size);
  if (!out)
    return out;
  // At least 1, because a read of 0 bytes would look like the end of the file; at most 2^30.
  const std::size_t chunk = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(chunk_bytes, std::uint64_t{1} << 30)));
  for (;;) {
    const auto got = read_some(file.fd, *out, chunk);
    if (!got)
      return std::unexpected(got.error());
    if (*got == 0)
      return out;
  }
}

} // namespace format
