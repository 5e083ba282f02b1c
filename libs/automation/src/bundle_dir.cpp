/*
 * Opens a document stored as a folder under the granted read root. open_bundle_dir makes the
 * caller's path relative to that root, opens the folder beneath the root's descriptor and hands a
 * BeneathSource to the format library, which asks it for files by name. Each file is opened
 * relative to the folder's descriptor, so the folder must stay open until the document is built.
 */
#include "automation/bundle_dir.hpp"

#include "rooted_open.hpp"

#include "automation/file_access.hpp"
#include "automation/path_rules.hpp"
#include "format/open_bundle.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace automation {

namespace {

// Closes its descriptor on scope exit, so early returns need no cleanup; a negative value means
// there is nothing to close. Copying one would close the same descriptor twice.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0)
      ::close(fd);
  }
};

format::BundleError corrupt(std::string text) {
  return {format::BundleError::Kind::Corrupt, std::move(text), 0, 0};
}

// The bundle's files, each opened beneath the bundle folder's descriptor.
class BeneathSource final : public format::BundleSource {
public:
  explicit BeneathSource(int folder) : folder_(folder) {}

  std::expected<format::EntryBytes, format::BundleError>
  read_entry(std::string_view name, std::uint64_t max_bytes) const override {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file check
    // below then turns it away.
    OwnedFd file{open_beneath(folder_, name, O_RDONLY | O_NONBLOCK)};
    if (file.fd < 0)
      return std::unexpected(corrupt(fmt::format("missing `{}`", name)));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
      return std::unexpected(corrupt(fmt::format("`{}` is not a regular file", name)));
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
      return std::unexpected(
          format::BundleError{format::BundleError::Kind::Limit,
                              fmt::format("`{}` exceeds {} bytes", name, max_bytes), 0, 0});
    return read_observed(file.fd, name, static_cast<std::uint64_t>(info.st_size));
  }

private:
  // Reads at most the length seen at open: a file that grows is refused, not followed.
  static std::expected<format::EntryBytes, format::BundleError>
  read_observed(int fd, std::string_view name, std::uint64_t size) {
    // One byte beyond the size seen: for a 10-byte file the buffer holds 11, so a read that brings
    // done to 11 proves growth, while at 10 there is still room to see end of file. A file that
    // shrank ends early and yields the shorter content.
    format::EntryBytes bytes(static_cast<std::size_t>(size) + 1);
    std::size_t done = 0;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return std::unexpected(
            format::BundleError{format::BundleError::Kind::Io, std::strerror(errno), 0, 0});
      if (n == 0)
        break;
      done += static_cast<std::size_t>(n);
      if (done > size)
        return std::unexpected(corrupt(fmt::format("`{}` grew while it was read", name)));
    }
    bytes.resize(done);
    return bytes;
  }

  int folder_;
};

} // namespace

AutomationResult<BundleDirOpen> open_bundle_dir(const AutomationRoots &roots,
                                                std::string_view path) {
  auto relative = resolve_rooted_path(
      path, roots.read ? std::optional<std::string>(roots.read->path) : std::nullopt);
  if (!relative)
    return std::unexpected(std::move(relative.error()));
  if (!roots.read)
    return std::unexpected(AutomationError::message(std::string(kReadNotGranted)));
  OwnedFd folder{open_beneath(roots.read->dir->fd, *relative, O_PATH)};
  if (folder.fd < 0)
    return std::unexpected(io_failure("read", path, errno));
  struct stat info {};
  if (::fstat(folder.fd, &info) != 0)
    return std::unexpected(io_failure("read", path, errno));
  // A path to something other than a folder is a result of its own, so the caller can tell it from
  // an error.
  if (!S_ISDIR(info.st_mode))
    return NotAFolder{};
  auto document = format::bundle_to_document(BeneathSource(folder.fd), format::OpenLimits{});
  if (!document)
    return std::unexpected(AutomationError::bundle(document.error().display()));
  return std::move(*document);
}

} // namespace automation
