/*
 * Reads one named entry of a bundle directory into memory, up to a size limit given by the caller.
 * The path is examined first, then opened and read in steps until the file ends or proves too
 * long. A missing or non-regular entry is reported as Corrupt, a failed read or reservation as Io,
 * and an oversized entry as Limit.
 */
#include "format/dir_bundle.hpp"

#include "base/saturating.hpp"
#include "format/whole_file.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace format {
namespace {

constexpr std::uint64_t kChunk = std::uint64_t{64} << 20;

BundleError corrupt(std::string text) {
  return BundleError{BundleError::Kind::Corrupt, std::move(text), 0, 0};
}

// Closes the descriptor on every way out of the reader; -1 means there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

std::expected<EntryBytes, BundleError> DirectorySource::read_entry(std::string_view name,
                                                                   std::uint64_t max_bytes) const {
  const std::string path = (root_ / std::string(name)).string();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // stat follows links, so it also fails for a link whose target is gone. lstat looks at the
    // link itself and tells that case apart from a missing entry.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return std::unexpected(corrupt(fmt::format("`{}` is not a regular file", name)));
    return std::unexpected(corrupt(fmt::format("missing `{}`", name)));
  }
  if (!S_ISREG(info.st_mode))
    return std::unexpected(corrupt(fmt::format("`{}` is not a regular file", name)));
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    return std::unexpected(corrupt(fmt::format("missing `{}`", name)));

  // Reading may go one byte past the maximum, which is how an overlong file shows itself: with a
  // maximum of 100 the loop stops at 101 bytes and the check below refuses them.
  const std::uint64_t limit = base::saturating_add(max_bytes, 1);
  auto out = reserve_for_file(
      std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0))));
  if (!out)
    return std::unexpected(BundleError{BundleError::Kind::Io, out.error().text, 0, 0});
  while (out->size() < limit) {
    const std::size_t before = out->size();
    // Within the reservation while it lasts, so the buffer moves only for a file that grew.
    const std::uint64_t room = out->capacity() - before;
    // Each step is bounded by the chunk size, the bytes left to the limit and the free capacity.
    // With no capacity left it asks for at most 65536 bytes.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>({kChunk, limit - before, room > 0 ? room : 65536}));
    out->resize(before + want);
    ssize_t got = 0;
    do
      got = ::read(file.fd, out->data() + before, want);
    while (got < 0 && errno == EINTR);
    if (got < 0)
      return std::unexpected(BundleError{BundleError::Kind::Io, std::strerror(errno), 0, 0});
    // A read may return less than was asked for, so the buffer is cut back to what arrived and the
    // loop goes on; zero bytes mean the end of the file.
    out->resize(before + static_cast<std::size_t>(got));
    if (got == 0)
      break;
  }
  if (out->size() > max_bytes)
    return std::unexpected(BundleError{
        BundleError::Kind::Limit, fmt::format("`{}` exceeds {} bytes", name, max_bytes), 0, 0});
  return std::move(*out);
}

} // namespace format
