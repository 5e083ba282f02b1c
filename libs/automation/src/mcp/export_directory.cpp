/*
 * Writes a group of new files beneath the automation write root so that they are kept or removed
 * together. A caller opens the folder, which yields an owned descriptor, writes through that
 * descriptor and hands its result to finish_export. The list of created names links these steps:
 * write_export adds to it, rollback_export shrinks it and commit_export empties it. The destructor
 * closes the descriptor but deletes nothing, so an ExportDir dropped without a rollback leaves its
 * files on disk.
 */
#include "mcp/export_directory.hpp"

#include "automation/automation_roots.hpp"
#include "automation/path_rules.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace automation {
namespace {

int open_child_dir(int parent, const std::string &name) {
  return ::openat(parent, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_RDONLY);
}

} // namespace

AutomationResult<void> rollback_export(ExportDir &dir) {
  std::vector<std::string> kept;
  std::vector<std::string> failures;
  for (const auto &name : dir.created) {
    // ENOENT counts as success because the aim is that the file is gone. A failure does not stop
    // the loop, so the remaining names are still tried.
    if (::unlinkat(dir.fd, name.c_str(), 0) == 0 || errno == ENOENT)
      continue;
    failures.push_back(fmt::format("{}: {}", name, std::strerror(errno)));
    kept.push_back(name);
  }
  // The names that failed remain, so a second call retries those alone.
  dir.created = std::move(kept);
  if (failures.empty())
    return {};
  return std::unexpected(
      AutomationError::io(fmt::format("export cleanup failed: {}", fmt::join(failures, "; "))));
}

void commit_export(ExportDir &dir) { dir.created.clear(); }

// The source is left with -1, which its destructor skips; otherwise both objects would close the
// same descriptor.
ExportDir::ExportDir(ExportDir &&other) noexcept
    : fd(std::exchange(other.fd, -1)), created(std::move(other.created)) {}

ExportDir::~ExportDir() {
  if (fd >= 0)
    ::close(fd);
}

AutomationResult<ExportDir> open_export_dir(const FileAccess &access, std::string_view dir) {
  const AutomationRoots *roots = access.roots.get();
  const auto root = roots && roots->write ? std::optional(roots->write->path) : std::nullopt;
  // Resolved before the grant is tested, so a path error is reported first even where writing is
  // not granted.
  auto relative = resolve_rooted_path(dir, root);
  if (!relative)
    return std::unexpected(std::move(relative.error()));
  if (access.kind != FileAccess::Kind::Rooted || !root)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  ExportDir opened;
  // A duplicate, since the loop closes each directory it leaves and the root's own descriptor must
  // stay open.
  opened.fd = ::fcntl(roots->write->dir->fd, F_DUPFD_CLOEXEC, 0);
  if (opened.fd < 0)
    return std::unexpected(io_failure("open export directory", dir, errno));
  std::string_view rest = *relative;
  // For `a/b` the first pass takes `a` and leaves `b`, and the second leaves nothing. An empty
  // relative path skips the loop, and the root itself is the folder.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    // EEXIST may also mean a file or a link of that name; the open below refuses both through
    // O_DIRECTORY and O_NOFOLLOW.
    if (::mkdirat(opened.fd, name.c_str(), 0777) != 0 && errno != EEXIST)
      return std::unexpected(io_failure("mkdir", dir, errno));
    const int child = open_child_dir(opened.fd, name);
    if (child < 0)
      return std::unexpected(io_failure("open export directory", dir, errno));
    ::close(opened.fd);
    opened.fd = child;
  }
  return opened;
}

AutomationResult<void> check_export_name(std::string_view name) {
  if (auto checked = validate_relative_path(name); !checked)
    return std::unexpected(std::move(checked.error()));
  if (name.find('/') != std::string_view::npos)
    return std::unexpected(AutomationError::message(fmt::format(
        "automation path rejected: export filename must be a single component: `{}`", name)));
  return {};
}

AutomationResult<void> write_export(ExportDir &dir, std::string_view name,
                                    std::span<const std::uint8_t> bytes) {
  if (auto checked = check_export_name(name); !checked)
    return checked;
  const std::string text(name);
  const int fd =
      ::openat(dir.fd, text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    return std::unexpected(io_failure("create export", name, errno));
  dir.created.push_back(text);
  std::span<const std::uint8_t> rest = bytes;
  bool ok = true;
  while (ok && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      rest = rest.subspan(static_cast<std::size_t>(n));
  }
  // Saved at once, as fsync and close may overwrite errno. Bytes left over below mean that the
  // write failed; none left mean that fsync did.
  const int error = errno;
  ok = ok && ::fsync(fd) == 0;
  const int sync_error = errno;
  ::close(fd);
  if (!ok)
    return std::unexpected(io_failure("write export", name, rest.empty() ? sync_error : error));
  return {};
}

AutomationResult<nlohmann::json> finish_export(std::string_view dir_text, ExportOutcome outcome,
                                               ExportDir &dir) {
  if (!outcome) {
    if (auto removed = rollback_export(dir); !removed)
      return std::unexpected(std::move(removed.error()));
    return std::unexpected(std::move(outcome.error()));
  }
  commit_export(dir);
  nlohmann::json files = nlohmann::json::array();
  for (const auto &name : *outcome)
    files.push_back(fmt::format("{}/{}", dir_text, name));
  // Braced elements are evaluated left to right, so the size is read before the array is moved.
  return nlohmann::json{{"count", files.size()}, {"files", std::move(files)}};
}

} // namespace automation
