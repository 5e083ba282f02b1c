/*
 * Saves a document as a directory holding compressed entries under tiles and blobs, PNG previews
 * and a manifest.json. save_directory_bundle prepares and checks the folders, lists the entry
 * files already there, builds the new content, writes entries, previews and manifest in that
 * order, and last deletes entries the new content no longer holds. SaveCache carries file stamps
 * (size, modification time, generation) from one save to the next, so an unchanged file can be
 * kept without being read. A rotating share of the stamped files, paced by verify_budget, is still
 * read back. A failing step ends the save with a BundleError, except the removal of stale entries.
 */
#include "format/dir_bundle_writer.hpp"

#include "base/saturating.hpp"
#include "format/blake3.hpp"
#include "format/zstd_entry.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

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

// Compares component by component, so "a//b" equals "a/b", but a trailing slash adds an empty
// component and makes the paths differ.
bool same_components(const fs::path &a, const fs::path &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Accepts 64 lower-case hex digits plus ".zst", 68 characters in all. Names that fail here never
// enter the existing set, so the stale-file cleanup leaves such files alone.
bool is_content_file_name(std::string_view name) {
  if (name.size() != 68 || !name.ends_with(".zst"))
    return false;
  return std::all_of(name.begin(), name.begin() + 64,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The root rebuilt from its components ("." and empty ones dropped), created and canonical.
std::expected<fs::path, BundleError> prepare_root(const fs::path &given) {
  // For example "out/./pic/" becomes "out/pic". The first component is kept whatever it is, so a
  // plain "." still names a directory.
  fs::path rebuilt;
  bool first = true;
  for (const fs::path &part : given) {
    if (!first && (part.empty() || part == "."))
      continue;
    rebuilt /= part;
    first = false;
  }
  std::error_code error;
  fs::create_directories(rebuilt, error);
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", rebuilt.string(), error.message())));
  // The later symlink tests compare canonical(root / folder) with root / folder, which works only
  // if root itself is already canonical.
  fs::path root = fs::canonical(rebuilt, error);
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", rebuilt.string(), error.message())));
  if (auto dir = check_directory(root); !dir)
    return std::unexpected(dir.error());
  return root;
}

DirResult prepare_subdirectory(const fs::path &dir) {
  if (auto checked = check_directory(dir); !checked)
    return checked;
  struct stat info {};
  // EEXIST is tolerated because the directory may appear between stat and mkdir; the second
  // check_directory then judges whatever is there.
  if (::stat(dir.c_str(), &info) != 0 && ::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    return std::unexpected(os_error(dir, errno));
  if (auto checked = check_directory(dir); !checked)
    return checked;
  std::error_code error;
  const fs::path canonical = fs::canonical(dir, error);
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", dir.string(), error.message())));
  // With a canonical root, a difference means that dir resolves to another place, as a symlink
  // would make it do.
  if (!same_components(canonical, dir))
    return std::unexpected(file_refusal(dir));
  return {};
}

// Adds keys such as "tiles/<name>" to existing, the same form as the keys of content.entries, so
// that both can be compared directly.
DirResult list_content_files(const fs::path &root, std::string_view folder,
                             std::set<std::string> &existing) {
  const fs::path dir = root / folder;
  if (auto checked = check_directory(dir); !checked)
    return checked;
  std::error_code error;
  if (!same_components(fs::canonical(dir, error), dir) || error)
    return std::unexpected(file_refusal(dir));
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!is_content_file_name(name))
      continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) {
      // The file went away after the directory was read; it counts as not existing and will be
      // written if the content needs it.
      if (errno == ENOENT)
        continue;
      return std::unexpected(os_error(it->path(), errno));
    }
    if (S_ISLNK(info.st_mode))
      return std::unexpected(file_refusal(it->path()));
    if (S_ISDIR(info.st_mode))
      continue;
    existing.insert(fmt::format("{}/{}", folder, name));
  }
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", dir.string(), error.message())));
  return {};
}

// Picks the entries to read back even if their stamps still match. The lowest generation comes
// first, with the key as tie-breaker, so files checked longest ago are taken before others.
std::set<std::string> verify_set(const SaveCache &cache, const BundleContent &content) {
  std::set<std::string> chosen;
  if (cache.verify_budget == 0 || cache.stamps.empty())
    return chosen;
  std::vector<std::pair<const std::string *, const FileStamp *>> candidates;
  for (const auto &[key, stamp] : cache.stamps)
    if (content.entries.contains(key))
      candidates.emplace_back(&key, &stamp);
  std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
    return std::tie(a.second->generation, *a.first) < std::tie(b.second->generation, *b.first);
  });
  std::uint64_t total = 0;
  for (const auto &[key, stamp] : candidates) {
    total = base::saturating_add(total, stamp->size);
    // The first candidate is taken even if it exceeds the budget, so each save with a candidate
    // makes progress. With a budget of 100 and sizes 60 and 50, the total reaches 110 at the
    // second, and only the first is chosen.
    if (!chosen.empty() && total > cache.verify_budget)
      break;
    chosen.insert(*key);
  }
  return chosen;
}

enum class Verdict { Keep, Write };

// Reads the file back within its size bound and compares it with the content.
std::expected<std::pair<Verdict, std::optional<FileStamp>>, BundleError>
verify_file(const fs::path &path, const ContentEntry &entry, const std::string &key) {
  const auto data = entry.data();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a symlink, so the link's
    // target is not read.
    if (errno == ENOENT || errno == ELOOP)
      return std::pair{Verdict::Write, std::optional<FileStamp>{}};
    return std::unexpected(os_error(path, errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::unexpected(os_error(path, errno));
  const std::uint64_t length = data.size();
  // Leaves room for data that compression made larger: content of 80,000 bytes allows 80,000 +
  // 10,000 + 4,096 = 94,096 stored bytes. The bound also limits the allocation below.
  const std::uint64_t bound = base::saturating_add(base::saturating_add(length, length / 8), 4096);
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > bound)
    return std::pair{Verdict::Write, std::optional<FileStamp>{}};
  // One byte more than fstat reported, so a file that was at the bound and has grown since ends up
  // above it and is rejected after the loop.
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t got = 0;
  // read may return fewer bytes than asked for or be interrupted by a signal, hence the loop until
  // end of file or a full buffer.
  while (got < stored.size()) {
    const ssize_t n = ::read(fd, stored.data() + got, stored.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(os_error(path, errno));
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  stored.resize(got);
  if (stored.size() > bound || !stored_entry_matches(data, stored, key))
    return std::pair{Verdict::Write, std::optional<FileStamp>{}};
  // Nanoseconds since the epoch: 2 s and 5 ns give 2,000,000,005. save_entries compares this value
  // with the one from file_stamp, so both must use the same unit. Generation 0 is a placeholder
  // that save_entries replaces.
  const std::uint64_t modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                                 static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return std::pair{Verdict::Keep, std::optional<FileStamp>(FileStamp{
                                      static_cast<std::uint64_t>(info.st_size), modified, 0})};
}

DirResult write_entry(SaveCache &cache, const fs::path &root, const fs::path &path,
                      const std::string &key, const ContentEntry &entry) {
  const auto encoded = encode_entry(entry);
  if (auto replaced = replace_file_in_bundle(root, path, encoded); !replaced)
    return replaced;
  // The stamp is taken after the replacement, so it describes the new file. If there is no stamp,
  // the old one must go, or it would describe a file that has been replaced.
  auto stamp = file_stamp(path);
  if (!stamp)
    return std::unexpected(stamp.error());
  if (*stamp) {
    (*stamp)->generation = cache.generation;
    cache.stamps.insert_or_assign(key, **stamp);
  } else {
    cache.stamps.erase(key);
  }
  return {};
}

// Decides for each entry whether to keep or write it. A file not in existing is written without a
// look at its contents.
DirResult save_entries(SaveCache &cache, const fs::path &root, const BundleContent &content,
                       const std::set<std::string> &existing, SaveStats &stats) {
  const std::set<std::string> verify = verify_set(cache, content);
  for (const auto &[key, entry] : content.entries) {
    const fs::path path = root / key;
    const bool tile = entry.kind == ContentEntry::Kind::Tile;
    if (auto checked = check_regular_file(path); !checked)
      return checked;
    auto stamp = file_stamp(path);
    if (!stamp)
      return std::unexpected(stamp.error());
    Verdict verdict = Verdict::Write;
    if (existing.contains(key)) {
      const auto cached = cache.stamps.find(key);
      // Skips the read only if the entry was not picked for verification and both size and
      // modification time equal the cached stamp. The stamp then keeps its old generation and
      // moves up in the verification order.
      const bool trusted = !verify.contains(key) && *stamp && cached != cache.stamps.end() &&
                           cached->second.size == (*stamp)->size &&
                           cached->second.modified == (*stamp)->modified;
      if (trusted) {
        verdict = Verdict::Keep;
      } else {
        auto checked = verify_file(path, entry, key);
        if (!checked)
          return std::unexpected(checked.error());
        verdict = checked->first;
        if (verdict == Verdict::Keep) {
          // The current generation sends a file just verified to the back of the queue for the
          // next saves.
          checked->second->generation = cache.generation;
          cache.stamps.insert_or_assign(key, *checked->second);
        }
      }
    }
    if (verdict == Verdict::Keep) {
      stats.tiles_reused += tile ? 1 : 0;
      continue;
    }
    if (auto written = write_entry(cache, root, path, key, entry); !written)
      return written;
    (tile ? stats.tiles_written : stats.blobs_written) += 1;
  }
  return {};
}

// Deletes a preview left by an earlier save when the new content has none of that name. A file
// that is already absent counts as success.
DirResult remove_absent_preview(const fs::path &root, const BundleContent &content,
                                std::string_view name) {
  for (const auto &[extra, bytes] : content.extra_files)
    if (extra == name)
      return {};
  const fs::path path = root / name;
  if (auto checked = check_bundle_path(root, path); !checked)
    return checked;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(os_error(path, errno));
  return {};
}

} // namespace

// Compares hashes of the decoded bytes and the content, not the compressed bytes, so a different
// compression of the same data still matches. A failed decode counts as no match.
bool stored_entry_matches(std::span<const std::uint8_t> content,
                          std::span<const std::uint8_t> stored, std::string_view name) {
  auto decoded = decode_zstd_entry(stored, content.size(), content.size(), name);
  return decoded && content_hash_hex(*decoded) == content_hash_hex(content);
}

std::expected<SaveStats, BundleError> save_directory_bundle(SaveCache &cache,
                                                            const doc::Document &document,
                                                            const fs::path &given_root,
                                                            const SaveOptions &options) {
  auto root_result = prepare_root(given_root);
  if (!root_result)
    return std::unexpected(root_result.error());
  const fs::path root = *root_result;
  for (const char *dir : {"tiles", "blobs", "composite"})
    if (auto made = prepare_subdirectory(root / dir); !made)
      return std::unexpected(made.error());
  // Taken before anything is written, so it holds only files from before this save; those missing
  // from the new content are the stale ones.
  std::set<std::string> existing;
  for (const char *dir : {"tiles", "blobs"})
    if (auto listed = list_content_files(root, dir, existing); !listed)
      return std::unexpected(listed.error());
  for (const char *fixed : {"manifest.json", "thumb.png", "composite/preview.png"})
    if (auto checked = check_bundle_path(root, root / fixed); !checked)
      return std::unexpected(checked.error());

  auto content = build_bundle_content(cache, document, options);
  if (!content)
    return std::unexpected(content.error());
  // Stamps describe files under one root. Kept for another root, they could vouch for files there
  // that were never checked.
  if (!cache.root || !same_components(*cache.root, root)) {
    cache.root = root;
    cache.stamps = {};
    cache.generation = 0;
  }
  cache.generation = base::saturating_add(cache.generation, 1);

  SaveStats stats = content->stats;
  if (auto saved = save_entries(cache, root, *content, existing, stats); !saved)
    return std::unexpected(saved.error());
  for (const auto &[name, png] : content->extra_files)
    if (auto replaced = replace_file_in_bundle(root, root / name, png); !replaced)
      return std::unexpected(replaced.error());
  for (const char *preview : {"thumb.png", "composite/preview.png"})
    if (auto removed = remove_absent_preview(root, *content, preview); !removed)
      return std::unexpected(removed.error());
  // The manifest follows the entries and previews and precedes the deletions. If the save fails
  // earlier, the old manifest is still in place and no stale entry has been removed.
  if (auto replaced = replace_file_in_bundle(root, root / "manifest.json", content->manifest);
      !replaced)
    return std::unexpected(replaced.error());
  for (const std::string &key : existing) {
    if (content->entries.contains(key))
      continue;
    // A failed removal does not fail the save; it is just not counted. The stamp is dropped either
    // way.
    if (remove_bundle_file(root, root / key))
      ++stats.stale_deleted;
    cache.stamps.erase(key);
  }
  return stats;
}

} // namespace format
