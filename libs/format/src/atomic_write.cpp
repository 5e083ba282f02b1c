/*
 * Replaces a file's content so that a reader of the path sees either the old bytes or the new
 * ones. The target's links are resolved first, then the content goes into a uniquely named
 * temporary file in the same folder, is flushed to disk and takes over the final name by a rename.
 * The sequence works through an AtomicFs, which RealFs implements with POSIX calls; failures come
 * back as IoError values whose text names the target. The steps must keep their order, because
 * until the rename succeeds the target is untouched and a failure only costs the temporary file.
 */
#include "format/atomic_write.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

namespace format {
namespace {

constexpr int kMaxLinks = 40;
constexpr int kMaxTempNames = 8;
constexpr std::size_t kChunkBytes = 8388608;
constexpr std::size_t kMaxNameChars = 64;
// This holds for the errors that carry it because they arise before or at the final rename, the
// only step that touches the target.
constexpr std::string_view kHint = "the original file was not changed";
constexpr std::string_view kOtherVolume =
    "cannot save {}: the temporary file is on a different volume than the destination ({}); {}";

// Shared by every save in the process, so two threads saving the same name at once still draw
// different temporary names.
std::atomic<std::uint64_t> temp_counter{0};

IoError errno_error(int error) {
  return {static_cast<std::errc>(error), std::system_category().message(error)};
}

// Reads errno, so it must wrap the system call directly, with nothing in between that could change
// errno.
IoResult errno_result(int result) {
  if (result == 0)
    return {};
  return std::unexpected(errno_error(errno));
}

bool is_symlink(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool exists_following(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The results are "." for "a.txt", "/" for "/a.txt" and "/x" for "/x/a.txt". The folder is never
// empty, so it can be created, opened and joined as it is.
std::string folder_of(const std::string &path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// Empty when the path names no file, as for "", "dir/", "." or "x/..", which atomic_write_file
// turns into "not a file path".
std::string file_name_of(const std::string &path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  if (name == "." || name == "..")
    return {};
  return std::string(name);
}

std::string join(const std::string &folder, const std::string &name) {
  return folder == "/" ? fmt::format("/{}", name) : fmt::format("{}/{}", folder, name);
}

// The file a link chain ends at; a dangling link resolves to the path it names, so a first save
// through the link creates the file there.
std::expected<std::string, IoError> resolve_target(const std::string &target) {
  if (!is_symlink(target))
    return target;
  // realpath allocates the buffer it returns, so it is copied and freed here. It fails when the
  // chain dangles or loops, and the loop below then follows the links by hand.
  if (char *real = ::realpath(target.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  std::string current = target;
  for (int step = 0; step < kMaxLinks; ++step) {
    std::string content(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), content.data(), content.size());
    if (n < 0)
      return current;
    content.resize(static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds the link: "/a/link" containing "b/c" leads
    // to "/a/b/c".
    const std::string next =
        !content.empty() && content[0] == '/' ? content : join(folder_of(current), content);
    if (!is_symlink(next))
      return next;
    current = next;
  }
  // Reached only after 40 steps that each ended at another link, which is how a cycle shows
  // itself.
  const IoError loop{std::errc::invalid_argument,
                     fmt::format("{}: too many levels of symbolic links", target)};
  return std::unexpected(save_error_with_context(loop, fmt::format("cannot save {}", target)));
}

// Here a refused permission concerns creating a file in the folder, whereas in
// replace_failure_error, after the temporary file was written, it is put down to the target
// itself.
IoError write_failure(const IoError &error, const std::string &target, const std::string &folder) {
  if (error.kind == std::errc::permission_denied || error.kind == std::errc::read_only_file_system)
    return {error.kind, fmt::format("cannot save {}: the folder {} is not writable ({}); {}",
                                    target, folder, error.text, kHint)};
  if (error.kind == std::errc::no_space_on_device)
    return {error.kind,
            fmt::format("cannot save {}: the disk is full ({}); {}", target, error.text, kHint)};
  return {error.kind, fmt::format("cannot save {}: {}; {}", target, error.text, kHint)};
}

// The cap keeps the count within an int64 when the milliseconds are converted to nanoseconds,
// since the doubled backoff can reach UINT64_MAX.
void sleep_ms(std::uint64_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(
      std::min<std::uint64_t>(ms, static_cast<std::uint64_t>(INT64_MAX / 1000000))));
}

std::expected<std::string, IoError> write_temporary(AtomicFs &fs, const std::string &name,
                                                    const std::string &folder,
                                                    const std::string &target,
                                                    std::span<const std::uint8_t> content,
                                                    const Progress &progress) {
  for (int attempt = 0; attempt < kMaxTempNames; ++attempt) {
    const std::string temp = join(folder, temp_sibling_name(name));
    auto written = fs.write_new_with_progress(temp, content, progress);
    if (written)
      return temp;
    // A taken name belongs to another writer, so that file is left alone and the next counter
    // value is tried. After any other failure the file may be partly written, so it is removed.
    if (written.error().kind == std::errc::file_exists)
      continue;
    (void)fs.remove_file(temp);
    return std::unexpected(write_failure(written.error(), target, folder));
  }
  return std::unexpected(IoError{std::errc::file_exists,
                                 fmt::format("{}: could not create a temporary file", folder)});
}

} // namespace

// For "photo.velmar", process 4321 and counter 0 this gives ".photo.velmar.4321-0.vmsave.tmp". The
// recovery cleanup reads the process id back out of this shape, so the two must change together.
std::string temp_sibling_name(std::string_view file_name) {
  // Cut by characters, never inside a UTF-8 sequence.
  std::size_t chars = 0;
  std::size_t end = 0;
  while (end < file_name.size() && chars < kMaxNameChars) {
    ++end;
    // Continuation bytes have the top bits 10, so "é" (C3 A9) is taken whole and counts as one
    // character.
    while (end < file_name.size() && (static_cast<unsigned char>(file_name[end]) & 0xC0) == 0x80)
      ++end;
    ++chars;
  }
  return fmt::format(".{}.{}-{}.vmsave.tmp", file_name.substr(0, end), ::getpid(),
                     temp_counter.fetch_add(1));
}

IoError replace_failure_error(const IoError &error, std::string_view target) {
  if (error.kind == std::errc::cross_device_link)
    return {error.kind, fmt::format(kOtherVolume, target, error.text, kHint)};
  if (error.kind == std::errc::permission_denied)
    return {error.kind, fmt::format("cannot save {}: the file is locked or read-only ({}); {}",
                                    target, error.text, kHint)};
  return {error.kind, fmt::format("cannot save {}: {}; {}", target, error.text, kHint)};
}

IoError save_error_with_context(const IoError &error, std::string_view context) {
  return {error.kind, fmt::format("{}: {}", context, error.text)};
}

// Resolving the links first means the rename replaces the file behind a link and not the link
// itself. The temporary file shares the target's folder because a rename cannot cross file
// systems.
IoResult atomic_write_file(AtomicFs &fs, std::uint64_t backoff_ms, std::uint32_t retries,
                           const std::string &target, std::span<const std::uint8_t> content,
                           const Progress &progress) {
  auto real = resolve_target(target);
  if (!real)
    return std::unexpected(std::move(real.error()));
  const std::string name = file_name_of(*real);
  if (name.empty())
    return std::unexpected(
        IoError{std::errc::invalid_argument, fmt::format("{}: not a file path", target)});
  const std::string folder = folder_of(*real);
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made)
    return std::unexpected(
        save_error_with_context({static_cast<std::errc>(made.value()), made.message()},
                                fmt::format("cannot create the folder {}", folder)));
  // A rename needs write permission on the folder, not on the file it replaces, so without this
  // check a read-only file would be overwritten.
  if (fs.is_read_only_file(*real))
    return std::unexpected(
        IoError{std::errc::permission_denied,
                fmt::format("cannot save {}: the file is read-only; {}", target, kHint)});

  auto temp = write_temporary(fs, name, folder, target, content, progress);
  if (!temp)
    return std::unexpected(std::move(temp.error()));
  // Decided once, so that each retry repeats the same operation. Copying the permissions is best
  // effort: if it fails, the new file keeps the mode it was created with.
  const bool replacing = exists_following(*real);
  if (replacing)
    (void)fs.copy_permissions(*real, *temp);
  for (;;) {
    auto placed = replacing ? fs.replace(*temp, *real) : fs.rename(*temp, *real);
    // The new content is already in place here, so a failed folder sync does not turn the save
    // into an error.
    if (placed) {
      (void)fs.sync_dir(folder);
      return {};
    }
    // Only a refused permission is worth waiting for. The wait doubles each time and stops at
    // UINT64_MAX instead of wrapping round.
    if (placed.error().kind == std::errc::permission_denied && retries > 0) {
      sleep_ms(backoff_ms);
      backoff_ms = backoff_ms > UINT64_MAX / 2 ? UINT64_MAX : backoff_ms * 2;
      --retries;
      continue;
    }
    (void)fs.remove_file(*temp);
    return std::unexpected(replace_failure_error(placed.error(), target));
  }
}

IoResult atomic_write_file(const std::string &target, std::span<const std::uint8_t> content) {
  RealFs fs;
  // Starting at 10 ms with 7 retries, the waits are 10, 20, 40 and so on up to 640 ms: eight
  // attempts and 1270 ms of waiting before the error is returned.
  return atomic_write_file(fs, 10, 7, target, content);
}

// True only when nobody has a write bit: 0444 counts as read-only, 0464 does not. Missing files
// and folders give false, so a first save passes.
bool RealFs::is_read_only_file(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return false;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

IoResult RealFs::write_new_with_progress(const std::string &path,
                                         std::span<const std::uint8_t> content,
                                         const Progress &progress) {
  // O_EXCL makes an existing name fail with EEXIST, which write_temporary relies on to pick
  // another one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return std::unexpected(errno_error(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const std::size_t chunk = std::min(kChunkBytes, content.size() - done);
    const ssize_t n = ::write(fd, content.data() + done, chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(errno_error(error));
    }
    // A write may take fewer bytes than asked, so the next round continues from what was really
    // written. Progress is a fraction up to 1, and is not reported at all for empty content.
    done += static_cast<std::size_t>(n);
    if (progress)
      progress(static_cast<float>(done) / static_cast<float>(content.size()));
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file. Each errno is saved at once because close may overwrite it, and the fsync
  // error wins when both fail.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0)
    return std::unexpected(errno_error(synced != 0 ? synced : closed));
  return {};
}

IoResult RealFs::rename(const std::string &from, const std::string &to) {
  return errno_result(::rename(from.c_str(), to.c_str()));
}

IoResult RealFs::remove_file(const std::string &path) {
  return errno_result(::unlink(path.c_str()));
}

// The rename is only durable once the folder entry is on disk.
IoResult RealFs::sync_dir(const std::string &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(errno_error(errno));
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (synced != 0)
    return std::unexpected(errno_error(synced));
  return {};
}

IoResult RealFs::copy_permissions(const std::string &from, const std::string &to) {
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0)
    return std::unexpected(errno_error(errno));
  // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
  return errno_result(::chmod(to.c_str(), info.st_mode & 07777));
}

// POSIX rename already replaces an existing target in one step, so both operations are the same
// here.
IoResult RealFs::replace(const std::string &replacement, const std::string &target) {
  return rename(replacement, target);
}

} // namespace format
