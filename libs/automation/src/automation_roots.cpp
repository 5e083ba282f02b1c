/*
 * Opens the folders that reads and writes are confined to, and reads or replaces files beneath
 * them. An opened root is kept as a directory descriptor plus its absolute path text. A read or
 * write first turns the client's path into a relative one against that text, then resolves it
 * against the descriptor, so the kernel enforces the confinement as well. Writes fill a temporary
 * sibling and rename it over the target, so a reader of the target sees the old or the new
 * content, not a partial one.
 */
#include "automation/automation_roots.hpp"

#include "rooted_open.hpp"

#include "automation/file_access.hpp"
#include "automation/path_rules.hpp"
#include "format/atomic_write.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <new>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace automation {
namespace {

constexpr std::size_t kReadChunk = 65536;
// Retries after the first attempt, so a rename is tried up to eight times; the waits double from
// 10 ms to 640 ms, 1270 ms in total.
constexpr int kRenameRetries = 7;
constexpr std::uint64_t kFirstWaitMs = 10;

// A descriptor closed on scope exit.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

std::string_view kind_name(int error) {
  switch (error) {
  case ENOENT:
    return "NotFound";
  case EACCES:
  case EPERM:
  // openat2 reports EXDEV when a path would leave the folder it is confined to, hence the place
  // among the permission errors.
  case EXDEV:
    return "PermissionDenied";
  case EEXIST:
    return "AlreadyExists";
  case ENOTDIR:
    return "NotADirectory";
  case EISDIR:
    return "IsADirectory";
  case ENOTEMPTY:
    return "DirectoryNotEmpty";
  case EROFS:
    return "ReadOnlyFilesystem";
  case ELOOP:
    return "FilesystemLoop";
  case EINVAL:
    return "InvalidInput";
  case ENOSPC:
    return "StorageFull";
  case EDQUOT:
    return "QuotaExceeded";
  case EFBIG:
    return "FileTooLarge";
  case EBUSY:
    return "ResourceBusy";
  case ENAMETOOLONG:
    return "InvalidFilename";
  case ETIMEDOUT:
    return "TimedOut";
  default:
    return "Uncategorized";
  }
}

std::string error_text(int error) {
  // An escape is reported the same way whatever the kernel calls it.
  if (error == EXDEV)
    return "a path led outside of the filesystem";
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

// "a/b/c.txt" gives "a/b" and "c.txt"; "c.txt" gives an empty parent, which write_under_root takes
// as the root itself.
std::pair<std::string_view, std::string_view> split_parent(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos)
    return {{}, path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Returns at most `size` bytes; a file that shrank after its size was taken yields the shorter
// content without an error.
AutomationResult<std::vector<std::uint8_t>> read_all(int fd, std::uint64_t size) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buffer(kReadChunk);
  for (;;) {
    const std::uint64_t left = size > bytes.size() ? size - bytes.size() : 0;
    // One byte more than the rest is asked for so that growth shows: with size 10 and 10 bytes
    // read, the ask is 1, and a read of 0 is the normal end while a read of 1 is an error. It also
    // keeps the ask above zero, since a zero-length read would look like the end of the file.
    const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(left + 1, kReadChunk));
    const ssize_t n = ::read(fd, buffer.data(), ask);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(
          AutomationError::io(fmt::format("automation read failed: {}", error_text(errno))));
    if (n == 0)
      return bytes;
    if (static_cast<std::uint64_t>(n) > left)
      return std::unexpected(AutomationError::message(
          fmt::format("automation file grew beyond its observed length of {} bytes", size)));
    try {
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    } catch (const std::bad_alloc &e) {
      return std::unexpected(
          AutomationError::io(fmt::format("automation read allocation failed: {}", e.what())));
    }
  }
}

// write may accept fewer bytes than asked, so the loop goes on from the count done so far. On
// false, errno still holds the cause.
bool write_fully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

// Returns a descriptor the caller must close, or -1 with errno set.
int open_beneath(int dir, std::string_view path, std::uint64_t flags, std::uint64_t mode) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.mode = mode;
  // RESOLVE_BENEATH refuses a step out of `dir` through "..", an absolute path or a link;
  // RESOLVE_NO_MAGICLINKS refuses /proc-style links that jump straight to an object.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string text(path);
  for (;;) {
    const long fd = ::syscall(SYS_openat2, dir, text.c_str(), &how, sizeof how);
    // The kernel may answer EAGAIN when a rename races with a confined lookup, so it is retried
    // like an interrupted call.
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
      return static_cast<int>(fd);
  }
}

DirHandle::~DirHandle() {
  if (fd >= 0)
    ::close(fd);
}

AutomationError io_failure(std::string_view operation, std::string_view path, int error) {
  return AutomationError::io(fmt::format("automation {} `{}` failed ({}): {}", operation, path,
                                         kind_name(error), error_text(error)));
}

AutomationResult<std::optional<AutomationRoot>>
open_automation_root(const std::optional<std::string> &path, std::string_view role) {
  // An absent path is no error: the empty root later makes reads or writes fail as not granted.
  if (!path)
    return std::optional<AutomationRoot>{};
  if (path->empty())
    return std::unexpected(
        AutomationError::message(fmt::format("automation {} root is empty", role)));
  const int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(AutomationError::io(
        fmt::format("cannot open automation {} root `{}`: {}", role, *path, error_text(errno))));
  // The handle owns the descriptor from here on, so the error return below closes it.
  auto handle = std::make_shared<const DirHandle>(fd);
  // Paths beneath the root are checked against its absolute form, so a root that cannot be
  // made absolute (the working folder is gone) is refused rather than kept relative.
  std::error_code cwd_error;
  if (std::filesystem::path(*path).is_relative())
    (void)std::filesystem::current_path(cwd_error);
  if (cwd_error)
    return std::unexpected(AutomationError::io(fmt::format(
        "cannot resolve automation {} root `{}`: {}", role, *path, cwd_error.message())));
  return std::optional<AutomationRoot>{AutomationRoot{lexically_absolute(*path), handle}};
}

AutomationResult<AutomationRoots>
AutomationRoots::open(const std::optional<std::string> &read_path,
                      const std::optional<std::string> &write_path) {
  auto read = open_automation_root(read_path, "read");
  if (!read)
    return std::unexpected(std::move(read.error()));
  auto write = open_automation_root(write_path, "write");
  if (!write)
    return std::unexpected(std::move(write.error()));
  return AutomationRoots{std::move(*read), std::move(*write)};
}

AutomationResult<std::vector<std::uint8_t>> read_bounded(const AutomationRoots &roots,
                                                         std::string_view path) {
  // The path is checked before the grant, so a malformed path is reported as such even when there
  // is no read root.
  auto relative = resolve_rooted_path(
      path, roots.read ? std::optional<std::string>(roots.read->path) : std::nullopt);
  if (!relative)
    return std::unexpected(std::move(relative.error()));
  if (!roots.read)
    return std::unexpected(AutomationError::message(std::string(kReadNotGranted)));
  // Links that stay beneath the root are followed; no blocking on a FIFO, refused below.
  Fd file{open_beneath(roots.read->dir->fd, *relative, O_RDONLY | O_NONBLOCK)};
  if (file.fd < 0)
    return std::unexpected(io_failure("read", path, errno));
  // The checks look at the open descriptor, not the path, so a file swapped in under the same name
  // afterwards does not change what is read.
  struct stat info {};
  if (::fstat(file.fd, &info) != 0)
    return std::unexpected(io_failure("read", path, errno));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(AutomationError::message(
        fmt::format("automation read path is not a regular file: `{}`", path)));
  // O_NONBLOCK was needed only for the open; it is cleared so that the reads block normally.
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags >= 0)
    (void)::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  return read_all(file.fd, static_cast<std::uint64_t>(info.st_size));
}

AutomationResult<void> write_under_root(const AutomationRoots &roots, std::string_view path,
                                        std::span<const std::uint8_t> bytes) {
  auto relative = resolve_rooted_path(
      path, roots.write ? std::optional<std::string>(roots.write->path) : std::nullopt);
  if (!relative)
    return std::unexpected(std::move(relative.error()));
  if (!roots.write)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  const auto [parent, name] = split_parent(*relative);
  // The folder is resolved once beneath the root; the temporary file and the rename then name
  // plain entries of it, so nothing after this step can be redirected by a link.
  Fd folder{parent.empty() ? ::dup(roots.write->dir->fd)
                           : open_beneath(roots.write->dir->fd, parent, O_PATH | O_DIRECTORY)};
  if (folder.fd < 0)
    return std::unexpected(io_failure("write", path, errno));
  // The temporary file lies in the target's own folder, so the rename stays within one directory
  // and replaces the target in one step.
  const std::string temp = format::temp_sibling_name(name);
  const std::string target(name);
  // The error arrives by value, so unlinkat cannot overwrite the errno that is reported.
  const auto failed = [&](int error) {
    (void)::unlinkat(folder.fd, temp.c_str(), 0);
    return std::unexpected(io_failure("write", path, error));
  };
  {
    // O_EXCL makes the creation fail when the name exists, even as a link. Nothing was created
    // then, so that return skips the unlink.
    Fd file{::openat(folder.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (file.fd < 0)
      return std::unexpected(io_failure("write", path, errno));
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on an empty or partial file.
    if (!write_fully(file.fd, bytes) || ::fsync(file.fd) != 0)
      return failed(errno);
  }
  std::uint64_t wait = kFirstWaitMs;
  for (int attempt = 0;; ++attempt) {
    if (::renameat(folder.fd, temp.c_str(), folder.fd, target.c_str()) == 0)
      return {};
    // Only EACCES and EPERM are waited out; another error, or the last failed try, removes the
    // temporary file and leaves the target as it was.
    if ((errno != EACCES && errno != EPERM) || attempt == kRenameRetries)
      return failed(errno);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    wait *= 2;
  }
}

} // namespace automation
