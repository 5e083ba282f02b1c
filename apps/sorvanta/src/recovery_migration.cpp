/*
 * Moves autosaves from an old recovery folder to a new one and returns the folder to use. Under a
 * lock file it first repairs what an interrupted run left, then moves the folder whole or, when
 * the new one exists, merges it file by file. Where a direct move fails, the original is renamed
 * to a ".held" name, copied to a ".moving" name, put in place and then deleted. Those suffixes
 * guide the repair: a held entry is an original to restore, a moving one a copy to discard.
 */
#include "app/recovery_migration.hpp"

#include "app/app_logger.hpp"
#include "app/file_lock.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "sorvanta::app_dirs";
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockPause = std::chrono::milliseconds(50);
constexpr int kMaxCopyDepth = 16;

std::atomic<std::uint32_t> staged_counter{0};

void info(const std::string &text) { log(LogLevel::Info, kTarget, text); }
void warn(const std::string &text) { log(LogLevel::Warn, kTarget, text); }

// A link counts as present even when its target is gone, so it is never taken for a free name. A
// failed lookup counts as absent.
bool exists_no_follow(const fs::path &path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Unlike is_folder, this doesn't follow links: a link to a folder is handled as a single entry, so
// copying and deleting don't descend into its target.
bool is_real_folder(const fs::path &path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool is_folder(const fs::path &path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void remove_entry(const fs::path &path) {
  std::error_code ignored;
  if (is_real_folder(path))
    fs::remove_all(path, ignored);
  else
    fs::remove(path, ignored);
}

std::vector<fs::path> held_siblings(const fs::path &parent, const fs::path &item) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const auto base = staged_base(it->path().filename().string(), ".held");
    if (base && *base == item.filename().string())
      out.push_back(it->path());
  }
  return out;
}

// Flushed to the disk before it returns: the held original is deleted once the copy is placed.
std::optional<std::string> copy_plain_file(const fs::path &from, const fs::path &to) {
  std::error_code ec;
  if (fs::symlink_status(from, ec).type() != fs::file_type::regular)
    return fmt::format("{} is not a plain file", from.string());
  // With no overwrite option an existing target is refused rather than replaced.
  if (!fs::copy_file(from, to, fs::copy_options::none, ec))
    return ec ? ec.message() : fmt::format("{} already exists", to.string());
  const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return system_error_text(errno);
  const bool synced = ::fsync(fd) == 0;
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  return synced ? std::nullopt : std::optional(system_error_text(error));
}

// The first failure ends the whole copy, and the partial tree is left for the caller to remove.
// Links and special files count as failures, because copy_plain_file takes regular files alone.
// The top folder has depth 0, so 16 levels below it are accepted.
std::optional<std::string> copy_folder_tree(const fs::path &from, const fs::path &to, int depth) {
  if (depth > kMaxCopyDepth)
    return fmt::format("{} is nested too deep", from.string());
  std::error_code ec;
  // Returns false without an error when the folder already exists, hence the two messages. The
  // copy has to start in a new folder.
  if (!fs::create_directory(to, ec))
    return ec ? ec.message() : fmt::format("{} already exists", to.string());
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / it->path().filename();
    auto failed = is_real_folder(it->path()) ? copy_folder_tree(it->path(), target, depth + 1)
                                             : copy_plain_file(it->path(), target);
    if (failed)
      return failed;
  }
  return ec ? std::optional(ec.message()) : std::nullopt;
}

// Files go by hard link and removal because a rename would silently replace an existing target,
// while creating a link fails on one. Folders can't be hard-linked, so they are renamed, which
// fails if the target folder has entries.
std::optional<std::string> place(const fs::path &from, const fs::path &to) {
  std::error_code ec;
  if (is_real_folder(from)) {
    fs::rename(from, to, ec);
  } else {
    fs::create_hard_link(from, to, ec);
    if (!ec)
      fs::remove(from, ec);
  }
  return ec ? std::optional(ec.message()) : std::nullopt;
}

// Declared early because the calls form a circle: move_item restores on failure, restoring can
// merge two folders, and merging moves items.
void restore_entry(const fs::path &held, const fs::path &former);
void merge_recovery_folder(const fs::path &from, const fs::path &to);

// Returns nothing on success, or the error after trying to put the original back. The direct move
// is tried first; the staged copy serves cases where it fails, such as folders on different file
// systems.
std::optional<std::string> move_item(const fs::path &from, const fs::path &to) {
  if (exists_no_follow(to))
    return fmt::format("{} already exists", to.string());
  std::error_code ec;
  (void)fs::symlink_status(from, ec);
  if (ec)
    return ec.message();
  const auto direct = place(from, to);
  if (!direct)
    return std::nullopt;
  const auto held = staged_path(from, ".held");
  const auto moving = staged_path(to, ".moving");
  if (!held || !moving)
    return fmt::format("{} has no parent folder", from.string());
  // From here until the copy is in place, the held name is what lets a later run find the original
  // and restore it.
  fs::rename(from, *held, ec);
  if (ec)
    return ec.message();
  auto copied =
      is_real_folder(*held) ? copy_folder_tree(*held, *moving, 0) : copy_plain_file(*held, *moving);
  // Checked again because the target may have appeared while the copy was being made.
  if (!copied && exists_no_follow(to))
    copied = fmt::format("{} already exists", to.string());
  // The staged copy lies in the target's own parent folder, so this last move doesn't cross
  // folders.
  if (!copied)
    copied = place(*moving, to);
  if (copied) {
    remove_entry(*moving);
    restore_entry(*held, from);
    return copied;
  }
  std::error_code removal;
  if (is_real_folder(*held))
    fs::remove_all(*held, removal);
  else
    fs::remove(*held, removal);
  // The copy is already in place, so a leftover original brings a warning and the move still
  // counts as done.
  if (removal)
    warn(fmt::format("copied {} to {} but couldn't remove {}: {}", from.string(), to.string(),
                     held->string(), removal.message()));
  return std::nullopt;
}

// Renames the held entry back if its former name is free. If both are folders, it merges the held
// one into the folder that took its name. Otherwise the held entry stays where it is and a warning
// names it.
void restore_entry(const fs::path &held, const fs::path &former) {
  std::error_code ec;
  if (!exists_no_follow(former)) {
    fs::rename(held, former, ec);
    if (!ec)
      return;
  } else if (is_folder(held) && is_folder(former)) {
    merge_recovery_folder(held, former);
    // Succeeds only if the merge emptied the held folder; anything left in it keeps it aside.
    if (fs::remove(held, ec))
      return;
  }
  warn(fmt::format("{} is kept aside: {} exists", held.string(), former.string()));
}

// Moves autosaves by key, the file name without its extension, so that "x.velmar" and "x.json"
// travel together as "x". If the target has either file of a key, both sources stay behind, which
// avoids pairing files from two different autosaves. Names are gathered before anything moves, so
// the folder isn't changed while it is being listed.
void merge_recovery_folder(const fs::path &from, const fs::path &to) {
  std::set<std::string> keys;
  std::vector<fs::path> temporaries;
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".velmar"))
      keys.insert(name.substr(0, name.size() - 7));
    else if (name.ends_with(".json"))
      keys.insert(name.substr(0, name.size() - 5));
    else if (name.ends_with(".vmsave.tmp"))
      temporaries.push_back(it->path());
  }
  for (const auto &key : keys) {
    if (exists_no_follow(to / (key + ".velmar")) || exists_no_follow(to / (key + ".json")))
      continue;
    for (const char *suffix : {".velmar", ".json"}) {
      const fs::path source = from / (key + suffix);
      if (!exists_no_follow(source))
        continue;
      if (auto failed = move_item(source, to / (key + suffix))) {
        warn(fmt::format("couldn't move {} to {}: {}", source.string(),
                         (to / (key + suffix)).string(), *failed));
        // Keeps the .json beside a .velmar that couldn't be moved.
        break;
      }
    }
  }
  // Temporaries have no partner to keep together; one that can't be moved is left without a
  // warning.
  for (const auto &temporary : temporaries)
    (void)move_item(temporary, to / temporary.filename());
}

// The process number in a staged name isn't checked, so this must run under the migration lock;
// otherwise it could delete a copy another process is still making.
void delete_stale_moving(const fs::path &folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!staged_base(it->path().filename().string(), ".moving"))
      continue;
    const auto type = fs::symlink_status(it->path(), ec).type();
    if (type == fs::file_type::symlink)
      continue;
    std::error_code removal;
    if (type == fs::file_type::directory)
      fs::remove_all(it->path(), removal);
    else
      fs::remove(it->path(), removal);
    if (removal)
      warn(fmt::format("couldn't remove the stale staged copy {}: {}", it->path().string(),
                       removal.message()));
  }
}

// The entries of the folder with staged ".held" names, each with its base.
std::vector<std::pair<fs::path, std::string>> held_children(const fs::path &folder) {
  std::vector<std::pair<fs::path, std::string>> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (auto base = staged_base(it->path().filename().string(), ".held"))
      out.emplace_back(it->path(), *base);
  return out;
}

// Held siblings come first because restoring one may bring back the old folder itself, whose held
// children are looked for next. Staged copies are sought in two places: beside the new folder,
// where a whole-folder move puts them, and inside it, where single files go.
void repair_leftovers(const fs::path &recovery, const fs::path &old) {
  for (const auto &held : held_siblings(old.parent_path(), old))
    restore_entry(held, old);
  for (const auto &[held, base] : held_children(old))
    restore_entry(held, old / base);
  delete_stale_moving(recovery.parent_path());
  delete_stale_moving(recovery);
}

fs::path move_old_folder(const fs::path &recovery, const fs::path &old) {
  if (!is_folder(old))
    return recovery;
  std::error_code ec;
  if (fs::remove(old, ec))
    return recovery;
  if (exists_no_follow(recovery)) {
    merge_recovery_folder(old, recovery);
    // Fails while autosaves whose keys were taken remain, so those are kept in the old folder.
    fs::remove(old, ec);
    return recovery;
  }
  if (auto failed = move_item(old, recovery)) {
    warn(fmt::format("couldn't move crash-recovery autosaves from {} to {} ({}); using the old "
                     "folder",
                     old.string(), recovery.string(), *failed));
    // The failed move may also have failed to restore the old folder, so its presence is checked
    // before it is chosen.
    return is_folder(old) ? old : recovery;
  }
  info(
      fmt::format("moved crash-recovery autosaves from {} to {}", old.string(), recovery.string()));
  return recovery;
}

// The answer when no move can be attempted: an existing new folder wins, then an existing old one,
// and the new path if there is neither.
fs::path stay_rule(const fs::path &recovery, const fs::path &old) {
  if (exists_no_follow(recovery))
    return recovery;
  return is_folder(old) ? old : recovery;
}

// Holds the lock object until the process ends. The old folder stays in use after this call, and
// another process must not move it meanwhile.
void keep_lock(LockFile lock) {
  static std::mutex guard;
  static std::vector<LockFile> kept;
  std::lock_guard hold(guard);
  kept.push_back(std::move(lock));
}

} // namespace

// The name stays in the item's own folder. For a.json, process 42 and counter 3, the suffix
// ".held" gives ".a.json.42-3.held"; the two numbers keep names from running processes and
// repeated calls apart.
std::optional<fs::path> staged_path(const fs::path &item, std::string_view suffix) {
  if (!item.has_parent_path() || item.parent_path().empty())
    return std::nullopt;
  return item.parent_path() / fmt::format(".{}.{}-{}{}", item.filename().string(), ::getpid(),
                                          staged_counter.fetch_add(1), suffix);
}

// The reverse of staged_path: ".a.json.42-3.held" gives "a.json". The search for the dot runs from
// the end because the base may hold dots itself. Names that don't fit the pattern give nothing, so
// ordinary files aren't taken for staged ones.
std::optional<std::string> staged_base(std::string_view name, std::string_view suffix) {
  if (!name.starts_with('.') || !name.ends_with(suffix) || name.size() <= 1 + suffix.size())
    return std::nullopt;
  const std::string_view middle = name.substr(1, name.size() - 1 - suffix.size());
  const auto dot = middle.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  const std::string_view numbers = middle.substr(dot + 1);
  const auto dash = numbers.find('-');
  if (dash == std::string_view::npos || !all_digits(numbers.substr(0, dash)) ||
      !all_digits(numbers.substr(dash + 1)))
    return std::nullopt;
  return std::string(middle.substr(0, dot));
}

RecoveryFolders recovery_folders(const ConfigDir &dir, const std::optional<fs::path> &data_root) {
  RecoveryFolders out;
  if (dir.path)
    out.old = *dir.path / "Recovery";
  // In the other cases both paths are the same, and the migration returns at once with nothing to
  // move.
  if (dir.source == ConfigDirSource::Platform && data_root)
    out.recovery = *data_root / "Lumivandre" / "Recovery";
  else
    out.recovery = out.old;
  return out;
}

std::optional<fs::path> migrate_recovery_autosaves(const RecoveryFolders &folders) {
  if (!folders.old || !folders.recovery)
    return folders.recovery;
  const fs::path &recovery = *folders.recovery;
  const fs::path &old = *folders.old;
  if (recovery.lexically_normal() == old.lexically_normal())
    return recovery;
  // A missing old folder isn't enough to stop: a run cut off after renaming it leaves just the
  // held sibling, which still needs restoring.
  if (!is_folder(old) && held_siblings(old.parent_path(), old).empty())
    return recovery;
  std::error_code ec;
  if (held_siblings(old.parent_path(), old).empty() && fs::remove(old, ec))
    return recovery;
  const fs::path parent = recovery.parent_path();
  fs::create_directories(parent, ec);
  std::string error;
  LockFile lock;
  if (!ec)
    lock = LockFile::open((parent / "recovery-migration.lock").string(), true, error);
  // A parent folder that couldn't be created skips the open above, so both failures end here.
  if (!lock.is_open()) {
    warn(fmt::format("couldn't open the recovery move lock in {}; autosaves stay where they are",
                     parent.string()));
    return stay_rule(recovery, old);
  }
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    const LockAttempt attempt = lock.try_lock();
    if (attempt.outcome == LockOutcome::Locked)
      break;
    if (attempt.outcome == LockOutcome::Failed) {
      warn(fmt::format("couldn't lock {}: {}; autosaves stay where they are",
                       (parent / "recovery-migration.lock").string(), attempt.error));
      return stay_rule(recovery, old);
    }
    // With 50 ms pauses this allows about 100 attempts in 5 s. Whoever holds the lock is then left
    // to finish, and the new folder is used.
    if (std::chrono::steady_clock::now() - started >= kLockPatience) {
      info(fmt::format("another Lumivandre is moving crash-recovery autosaves; using {}",
                       recovery.string()));
      return recovery;
    }
    std::this_thread::sleep_for(kLockPause);
  }
  // Must come before the move, which would otherwise miss originals still under held names.
  repair_leftovers(recovery, old);
  const fs::path result = move_old_folder(recovery, old);
  // Equal paths were ruled out earlier, so a match means the old folder stays in use and the lock
  // has to outlive this call.
  if (result.lexically_normal() == old.lexically_normal())
    keep_lock(std::move(lock));
  return result;
}

std::optional<fs::path> prepare_recovery_folder(const ConfigDir &dir) {
  return migrate_recovery_autosaves(recovery_folders(dir, user_data_root()));
}

} // namespace app
