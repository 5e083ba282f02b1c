/*
 * Replaces a group of files in two passes. The first fills a temporary beside every target, so a
 * failed write shows up before any target changes; the second moves each old file to a backup and
 * renames the temporary onto the target. The list of finished replacements drives both endings:
 * restored in reverse on failure, its backups deleted on success. Siblings are used because a
 * rename within one folder stays on one file system.
 */
#include "prefs_cmds/export_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace engine::prefs {
namespace {

namespace fs = std::filesystem;

constexpr int kSiblingAttempts = 1000;

// Reads errno at the moment of the call, so callers take the message before unlink or another
// system call can overwrite it.
std::string system_error() { return std::strerror(errno); }

// The comparison key of a path: its folder resolved when it exists, the file name, lower case.
std::string comparison_key(const std::string &path) {
  // The file may not exist yet, so only its folder is resolved. `a.kys` has no parent and gets
  // ".", which makes its key equal to that of `./A.KYS`.
  const fs::path given(path);
  fs::path folder = given.parent_path().empty() ? fs::path(".") : given.parent_path();
  std::error_code error;
  const fs::path resolved = fs::canonical(folder, error);
  std::string key = ((error ? folder : resolved) / given.filename()).string();
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

std::expected<void, std::string> write_all(int fd, const std::string &content) {
  std::size_t done = 0;
  // A write may take fewer bytes than asked: when 4 of 10 are taken, the next call passes the
  // remaining 6 from offset 4.
  while (done < content.size()) {
    const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(system_error());
    }
    done += static_cast<std::size_t>(written);
  }
  // The content must be on disk before the later rename gives it the target's name, or a crash
  // could leave that name on an incomplete file.
  if (::fsync(fd) != 0)
    return std::unexpected(system_error());
  return {};
}

// Returns the name of a filled, synced and closed temporary. After a failure it removes the file
// itself, since the caller only knows the names of those that succeeded.
std::expected<std::string, std::string> write_temporary(const ExportFile &file) {
  auto name = create_unique_sibling_file(file.path, "tmp");
  if (!name)
    return name;
  const int fd = ::open(name->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    const std::string message = system_error();
    ::unlink(name->c_str());
    return std::unexpected(message);
  }
  auto written = write_all(fd, file.content);
  // Closed even after a failed write, so the descriptor isn't leaked; a failed close counts as a
  // failed write because some file systems report errors only then.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const std::string message = written ? system_error() : written.error();
    ::unlink(name->c_str());
    return std::unexpected(message);
  }
  return name;
}

void remove_all(const std::vector<std::string> &names) {
  for (const std::string &name : names)
    ::unlink(name.c_str());
}

// Looks at a link itself rather than at what it points to, so a dangling link counts as existing
// and is kept as a backup too.
bool exists(const std::string &path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

} // namespace

std::expected<std::string, std::string> create_unique_sibling_file(const std::string &path,
                                                                   const std::string &suffix) {
  for (int n = 0; n < kSiblingAttempts; ++n) {
    const std::string name = fmt::format("{}.{}-{}.lumivandre-{}", path, ::getpid(), n, suffix);
    // O_EXCL makes the test and the creation one step. Only EEXIST moves on to the next number;
    // other errors, such as a missing folder, would recur for each one.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST)
      return std::unexpected(system_error());
  }
  return std::unexpected(std::string("no free name beside it"));
}

std::string restore_replaced_files(const std::vector<ReplacedFile> &replaced) {
  std::vector<std::string> kept;
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
    // A target that was new has no previous content, so putting it back means deleting it.
    if (!it->backup) {
      ::unlink(it->path.c_str());
      continue;
    }
    // A failed rename is noted and the loop goes on, so the other files still get back.
    if (::rename(it->backup->c_str(), it->path.c_str()) != 0)
      kept.push_back(fmt::format("the previous {} is at {}", it->path, *it->backup));
  }
  if (kept.empty())
    return {};
  // Starts with a space because callers append the note directly to their failure message.
  std::string note = " (";
  for (std::size_t i = 0; i < kept.size(); ++i)
    note += (i == 0 ? "" : "; ") + kept[i];
  return note + ")";
}

std::expected<void, std::string> write_files_atomically(const std::vector<ExportFile> &files) {
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      if (comparison_key(files[i].path) == comparison_key(files[j].path))
        return std::unexpected(fmt::format("{}: two exports to the same file", files[i].path));

  std::vector<std::string> temporaries;
  for (const ExportFile &file : files) {
    auto name = write_temporary(file);
    if (!name) {
      remove_all(temporaries);
      return std::unexpected(fmt::format("{}: {}", file.path, name.error()));
    }
    temporaries.push_back(*name);
  }

  std::vector<ReplacedFile> replaced;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string &target = files[k].path;
    std::optional<std::string> backup;
    std::string failure;
    bool put_back_this = false;
    if (exists(target)) {
      // The reserved name is an empty placeholder that the rename below overwrites; holding it
      // keeps the name from being taken in between.
      auto reserved = create_unique_sibling_file(target, "bak");
      if (!reserved) {
        failure = reserved.error();
      } else if (::rename(target.c_str(), reserved->c_str()) != 0) {
        failure = system_error();
        ::unlink(reserved->c_str());
      } else {
        backup = *reserved;
      }
    }
    if (failure.empty() && ::rename(temporaries[k].c_str(), target.c_str()) != 0) {
      failure = system_error();
      // This target is not in `replaced` yet, so restore_replaced_files won't cover it and its
      // backup is renamed back separately below.
      put_back_this = true;
    }
    if (!failure.empty()) {
      std::string note = restore_replaced_files(replaced);
      if (put_back_this && backup && ::rename(backup->c_str(), target.c_str()) != 0)
        note += fmt::format(" (the previous {} is at {})", target, *backup);
      // Temporaries already renamed onto their targets no longer exist under these names, so for
      // them unlink merely fails.
      remove_all(temporaries);
      return std::unexpected(fmt::format("{}: {}{}", target, failure, note));
    }
    replaced.push_back({target, backup});
  }
  // Backups go only after the last rename, as any later failure would still need them.
  for (const ReplacedFile &file : replaced)
    if (file.backup)
      ::unlink(file.backup->c_str());
  return {};
}

} // namespace engine::prefs
