/*
 * Clears leftovers of earlier runs out of the recovery folder. The sweep deletes old temporary
 * files and old bundles that nothing vouches for, then looks for temporary files directly inside
 * the bundles it kept and in their "tiles" and "blobs" folders. Names decide what may be touched
 * and age decides when; symbolic links met in a listing are skipped. Errors are swallowed, so
 * whatever cannot be examined or removed simply stays.
 */
#include "format/recovery_records.hpp"

#include "autosave/recovery_paths.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

#include <unistd.h>

namespace format {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempSuffix = ".vmsave.tmp";

// The writer's process id in ".{name}.{pid}-{n}.vmsave.tmp", when the name has that shape.
std::optional<std::uint32_t> temp_file_writer(std::string_view name) {
  // The suffix is 11 characters long, so the length test also keeps the subtraction below from
  // wrapping round.
  if (name.size() <= 11 || name.front() != '.' || !name.ends_with(kTempSuffix))
    return std::nullopt;
  const std::string_view middle = name.substr(1, name.size() - 1 - kTempSuffix.size());
  // Searching from the right lets the file name contain dots: "photo.velmar.4321-0" splits into
  // "photo.velmar" and "4321-0", and the digits before the dash give 4321.
  const std::size_t dot = middle.rfind('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  const std::string_view tail = middle.substr(dot + 1);
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  std::string_view digits = tail.substr(0, dash);
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  std::uint32_t pid = 0;
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || status != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return pid;
}

bool is_bundle_name(const std::string &name) {
  if (name.size() <= kBundleSuffix.size() || !name.ends_with(kBundleSuffix))
    return false;
  const std::string stem = name.substr(0, name.size() - kBundleSuffix.size());
  // Only a stem that sanitising leaves unchanged can be an autosave key, so a folder with, say, a
  // space in its name is never deleted.
  return stem == sanitize_recovery_key(stem);
}

// Expects a name that passed is_bundle_name, as the suffix is cut off unchecked. A record beside
// the bundle is enough; the bundle itself is probed only without one.
bool vouched_for(const fs::path &folder, const fs::path &bundle) {
  const std::string name = bundle.filename().string();
  const std::string stem = name.substr(0, name.size() - kBundleSuffix.size());
  return has_own_entry(folder / fmt::format("{}.json", stem)) ||
         probe_orphan_bundle(folder, bundle).has_value();
}

// A folder's time changes when entries directly in it come or go, not when something changes
// deeper down, so the two subfolders are asked separately. One that is missing counts as old.
bool whole_bundle_is_old(const fs::path &bundle, FileAge age) {
  return is_older_than(bundle, age, true) && is_older_than(bundle / "tiles", age, true) &&
         is_older_than(bundle / "blobs", age, true);
}

void remove_stale_temp_files_in(const fs::path &folder, FileAge age) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code own_error;
    const fs::file_status own = it->symlink_status(own_error);
    if (!own_error && !fs::is_directory(own) && !fs::is_symlink(own))
      remove_stale_temp_file(it->path(), age);
  }
}

} // namespace

// A path whose state cannot be read counts as not old, and so does a time in the future, for
// instance after the clock was set back; both keep the file.
bool is_older_than(const fs::path &path, FileAge age, bool missing_is_old) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(path, error);
  if (error || !fs::exists(own))
    return missing_is_old && (own.type() == fs::file_type::not_found);
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error)
    return false;
  const auto now = fs::file_time_type::clock::now();
  if (written > now)
    return false;
  const auto elapsed = now - written;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  const auto whole = static_cast<std::uint64_t>(seconds.count());
  // The limit is inclusive: with an age of 60 s and 500 ns, an elapsed 60 s and 500 ns is old, and
  // 60 s and 499 ns is not.
  return whole > age.seconds ||
         (whole == age.seconds && static_cast<std::uint64_t>(nanos.count()) >= age.nanoseconds);
}

void remove_stale_temp_file(const fs::path &path, FileAge age) {
  const auto writer = temp_file_writer(path.filename().string());
  // This process may still be writing its own temporary files, so they are kept whatever their
  // age. Files of other processes are judged by age alone.
  if (!writer || *writer == static_cast<std::uint32_t>(::getpid()))
    return;
  if (is_older_than(path, age, false)) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

void sweep_recovery_folder(const fs::path &folder, FileAge age) {
  std::vector<fs::path> kept;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code own_error;
    const fs::file_status own = it->symlink_status(own_error);
    const fs::path path = it->path();
    if (own_error || fs::is_symlink(own))
      continue;
    if (!fs::is_directory(own)) {
      remove_stale_temp_file(path, age);
      continue;
    }
    if (!is_bundle_name(path.filename().string()))
      continue;
    // Both conditions are needed: a new bundle has no record until its first save is complete, and
    // its recent time protects it until then.
    if (!vouched_for(folder, path) && whole_bundle_is_old(path, age)) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
      continue;
    }
    kept.insert(kept.end(), {path, path / "tiles", path / "blobs"});
  }
  for (const fs::path &bundle_folder : kept)
    remove_stale_temp_files_in(bundle_folder, age);
}

} // namespace format
