/*
 * Checks, stamps, replaces and removes files inside a directory bundle. A path is accepted only
 * directly in the root or in one of three fixed subfolders, and symlinks are refused. Replacement
 * writes a temporary file beside the target and renames it into place, repeating the path check
 * between the steps because the directory can change meanwhile. The root must be passed in
 * canonical form, since parents are compared with their resolved paths.
 */
#include "format/dir_bundle_writer.hpp"

#include "format/atomic_write.hpp"
#include "format/rename_retry.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace format {
namespace {

namespace fs = std::filesystem;

BundleError io(std::string text) {
  return BundleError{BundleError::Kind::Io, std::move(text), 0, 0};
}
BundleError os_error(const fs::path &path, int code) {
  return io(fmt::format("{}: {}", path.string(), std::strerror(code)));
}

BundleError file_refusal(const fs::path &path) {
  return io(fmt::format("refusing directory bundle save: {} is a symlink or not a regular file",
                        path.string()));
}
BundleError directory_refusal(const fs::path &path) {
  return io(fmt::format("refusing directory bundle save: {} is a symlink or not a directory",
                        path.string()));
}

// Compares the text of the components without touching the disk, so a//b equals a/b but a/./b does
// not.
bool same_components(const fs::path &a, const fs::path &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

constexpr int kTempAttempts = 8;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

// write may take only part of the data, so the span shrinks by what was accepted until it is
// empty. The fsync puts the contents on disk before the caller renames the file.
DirResult write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path &path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(os_error(path, errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0)
    return std::unexpected(os_error(path, errno));
  return {};
}

} // namespace

// A missing path passes, because a file about to be created does not exist yet. lstat does not
// follow links, so a symlink to a regular file is refused.
DirResult check_regular_file(const fs::path &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? DirResult{} : std::unexpected(os_error(path, errno));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(file_refusal(path));
  return {};
}

// A missing directory passes here as well; in check_bundle_path the canonical step then fails for
// it.
DirResult check_directory(const fs::path &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? DirResult{} : std::unexpected(os_error(path, errno));
  if (!S_ISDIR(info.st_mode))
    return std::unexpected(directory_refusal(path));
  return {};
}

// With root /w/b, the path /w/b/tiles/x is accepted, while /w/b/tiles/y/x is refused because its
// parent is none of the four allowed folders.
DirResult check_bundle_path(const fs::path &root, const fs::path &path) {
  const fs::path parent = path.parent_path();
  if (path.filename().empty() ||
      !(same_components(parent, root) || same_components(parent, root / "tiles") ||
        same_components(parent, root / "blobs") || same_components(parent, root / "composite")))
    return std::unexpected(file_refusal(path));
  if (auto dir = check_directory(parent); !dir)
    return dir;
  std::error_code error;
  const fs::path canonical = fs::canonical(parent, error);
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", parent.string(), error.message())));
  // check_directory looks at the last component alone. Comparing the resolved path also catches a
  // symlink higher up, which would make the two differ.
  if (!same_components(canonical, parent))
    return std::unexpected(file_refusal(parent));
  return check_regular_file(path);
}

// A missing file gives an empty optional and counts as success, so callers can tell it from a file
// that could not be examined.
std::expected<std::optional<FileStamp>, BundleError> file_stamp(const fs::path &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return std::optional<FileStamp>{};
    return std::unexpected(os_error(path, errno));
  }
  if (!S_ISREG(info.st_mode))
    return std::unexpected(file_refusal(path));
  // Seconds and nanoseconds are joined into one count of nanoseconds: 5 s and 7 ns give
  // 5000000007.
  const std::uint64_t modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                                 static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return std::optional<FileStamp>(FileStamp{static_cast<std::uint64_t>(info.st_size), modified, 0});
}

// Readers of the target see the old file until the rename, not a half-written one. The temporary
// file sits in the same folder, which keeps the rename within one directory.
DirResult replace_file_in_bundle(const fs::path &root, const fs::path &target,
                                 std::span<const std::uint8_t> bytes) {
  if (auto checked = check_bundle_path(root, target); !checked)
    return checked;
  const fs::path parent = target.parent_path();
  fs::path temp;
  Fd file;
  for (int attempt = 0; attempt < kTempAttempts && file.fd < 0; ++attempt) {
    temp = parent / temp_sibling_name(target.filename().string());
    // O_EXCL makes the open fail if the name is already taken. Only that error leads to another
    // name, up to kTempAttempts times; any other ends the save.
    file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file.fd < 0 && errno != EEXIST)
      return std::unexpected(os_error(temp, errno));
  }
  if (file.fd < 0)
    return std::unexpected(
        io(fmt::format("could not create a temporary file beside {}", target.string())));

  // The steps sit in a lambda so that each early return still reaches the cleanup below.
  const auto steps = [&]() -> DirResult {
    std::error_code error;
    const fs::path canonical = fs::canonical(temp, error);
    if (error || !same_components(canonical, temp))
      return std::unexpected(file_refusal(temp));
    if (auto checked = check_bundle_path(root, target); !checked)
      return checked;
    // Once written, the file is closed and the descriptor reset to -1, so that the destructor does
    // not close it a second time.
    if (auto written = write_all(file.fd, bytes, temp); !written)
      return written;
    ::close(std::exchange(file.fd, -1));
    // An existing target passes its permission bits on to the new file. A failure here is ignored,
    // and a new target keeps the mode from its creation.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
      (void)::chmod(temp.c_str(), old.st_mode & 07777);
    // Writing can take long, so the path is checked once more right before the rename.
    if (auto checked = check_bundle_path(root, target); !checked)
      return checked;
    if (auto renamed = rename_with_retry(temp.string(), target.string()); !renamed)
      return std::unexpected(io(renamed.error().text));
    return {};
  };
  auto result = steps();
  // The temporary file is removed only if its own path still passes the check; otherwise it stays
  // behind. The result of unlink is ignored so that the first error is the one returned.
  if (!result && check_bundle_path(root, temp))
    ::unlink(temp.c_str());
  return result;
}

// A file that is already gone passes the check but makes unlink fail, so removing it is reported
// as an error.
DirResult remove_bundle_file(const fs::path &root, const fs::path &path) {
  if (auto checked = check_bundle_path(root, path); !checked)
    return checked;
  if (::unlink(path.c_str()) != 0)
    return std::unexpected(os_error(path, errno));
  return {};
}

} // namespace format
