/*
 * Gathers the autosaved documents of a recovery folder into one list, newest first. A record file
 * and a bundle directory belong together by sharing one key: the record supplies the details, and
 * its bundle must hold a manifest. A bundle directory with no record beside it gets an entry built
 * from its own manifest. Whatever fails a check is left out without an error, so the caller sees
 * just the entries that passed.
 */
#include "format/recovery_records.hpp"

#include "autosave/recovery_paths.hpp"
#include "format/dir_bundle.hpp"
#include "format/open_bundle.hpp"
#include "format/whole_file.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace format {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRecoveryManifestLimit = 268'435'456;

// The file's own last-write time in whole seconds since 1970, 0 when earlier.
std::optional<std::uint64_t> written_seconds(const fs::path &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return std::nullopt;
  return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(info.st_mtim.tv_sec);
}

// A link is judged as a link here, so one that points to a regular file gives false.
bool is_regular_by_own_status(const fs::path &path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular && !error;
}

// Following links, as the record's own check of its bundle does.
bool manifest_is_regular(const fs::path &bundle) {
  std::error_code error;
  return fs::status(bundle / "manifest.json", error).type() == fs::file_type::regular && !error;
}

std::optional<RecoveryEntry> read_record_entry(const fs::path &folder, const fs::path &file) {
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  // The last dot splits the name, so "a.b.json" has the stem "a.b", while ".json" has no stem and
  // is refused.
  if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "json")
    return std::nullopt;
  const std::string stem = name.substr(0, dot);
  auto bytes = read_whole_file(file.string(), 67'108'864);
  if (!bytes)
    return std::nullopt;
  auto info = parse_recovery_record({reinterpret_cast<const char *>(bytes->data()), bytes->size()});
  // The key goes into the bundle path below, so it must already be in sanitized form and must
  // match the name of the file it came from.
  if (!info || info->key != sanitize_recovery_key(info->key) || info->key != stem)
    return std::nullopt;
  fs::path bundle = folder / fmt::format("{}.velmar", info->key);
  if (!manifest_is_regular(bundle))
    return std::nullopt;
  return RecoveryEntry{std::move(*info), std::move(bundle)};
}

// Equal times fall back to the key, ascending, so the order does not hang on how the directory is
// walked: (50, b), (70, c), (50, a) sorts to c, a, b.
bool newer_first(const RecoveryEntry &a, const RecoveryEntry &b) {
  if (a.info.saved_at != b.info.saved_at)
    return a.info.saved_at > b.info.saved_at;
  return a.info.key < b.info.key;
}

} // namespace

std::optional<RecoveryEntry> probe_orphan_bundle(const fs::path &folder, const fs::path &entry) {
  const std::string name = entry.filename().string();
  if (name.size() <= kBundleSuffix.size() || !name.ends_with(kBundleSuffix))
    return std::nullopt;
  const std::string stem = name.substr(0, name.size() - kBundleSuffix.size());
  if (stem != sanitize_recovery_key(stem))
    return std::nullopt;
  if (has_own_entry(folder / fmt::format("{}.json", stem)))
    return std::nullopt; // the record, valid or not, speaks for the bundle
  const fs::path manifest = entry / "manifest.json";
  if (!is_regular_by_own_status(manifest))
    return std::nullopt;
  const auto written = written_seconds(manifest);
  if (!written)
    return std::nullopt;
  auto read = read_manifest(DirectorySource(entry), kRecoveryManifestLimit);
  if (!read)
    return std::nullopt;
  // With no record to ask, the manifest's write time serves as the saved time, the original path
  // stays unset and the revision is 0.
  RecoveryInfo info{stem, read->document.name, std::nullopt, *written, 0};
  return RecoveryEntry{std::move(info), entry};
}

std::vector<RecoveryEntry> list_recoveries(const fs::path &folder) {
  std::vector<RecoveryEntry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error)
    return entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error)
      break;
    const fs::path path = it->path();
    // The entry's own status keeps a link to a directory out of the orphan branch.
    const fs::file_status own = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (fs::is_directory(own)) {
      if (auto orphan = probe_orphan_bundle(folder, path))
        entries.push_back(std::move(*orphan));
    } else if (auto record = read_record_entry(folder, path)) {
      entries.push_back(std::move(*record));
    }
  }
  std::stable_sort(entries.begin(), entries.end(), newer_first);
  return entries;
}

} // namespace format
