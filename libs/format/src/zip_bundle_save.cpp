/*
 * Turns a document into a ZIP bundle, compressing only the entries that the cache doesn't hold
 * from an earlier save. The uncached entries are shared out among threads through one atomic
 * counter, and the results are gathered by name. The archive is then written on the calling thread
 * in the content's own order, so thread timing doesn't affect the layout. Near the end the cached
 * entries are replaced by those of this save.
 */
#include "format/save_bundle.hpp"

#include "format/zip_writer.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

namespace format {
namespace {

using Job = std::pair<const std::string *, const ContentEntry *>;
using Compressed = std::pair<std::string, SharedEntryBytes>;

constexpr std::size_t kMaxWorkers = 32;

SharedEntryBytes compress(const ContentEntry &entry) {
  return std::make_shared<const std::vector<std::uint8_t>>(encode_entry(entry));
}

std::vector<Compressed> compression_worker(std::atomic<std::size_t> &next,
                                           const std::vector<Job> &jobs) {
  std::vector<Compressed> done;
  // `fetch_add` gives each index to one worker only, and a worker stops at its first index past
  // the end.
  for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1))
    done.emplace_back(*jobs[i].first, compress(*jobs[i].second));
  return done;
}

// Each thread's results, or none when a worker failed; every started thread is joined.
std::expected<std::vector<Compressed>, BundleError> compress_jobs(const std::vector<Job> &jobs) {
  const std::size_t workers =
      compression_worker_count(jobs.size(), std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  if (workers == 0)
    return compression_worker(next, jobs);
  // Sized before any thread starts, so each worker writes to its own slot without a lock and no
  // slot moves.
  std::vector<std::vector<Compressed>> results(workers);
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([&, w] {
        try {
          results[w] = compression_worker(next, jobs);
        } catch (...) {
          // An exception leaving a thread's function would end the program, so it becomes a flag
          // that is read after the joins.
          failed = true;
        }
      });
    } catch (const std::system_error &) {
      break; // the threads already started, or the calling thread below, do the rest
    }
  }
  std::vector<Compressed> rest;
  if (threads.empty())
    rest = compression_worker(next, jobs);
  for (std::thread &t : threads)
    t.join();
  if (failed)
    return std::unexpected(BundleError{BundleError::Kind::Io, "compression worker panicked", 0, 0});
  for (auto &list : results)
    std::move(list.begin(), list.end(), std::back_inserter(rest));
  return rest;
}

} // namespace

std::size_t compression_worker_count(std::size_t jobs, std::size_t processors) noexcept {
  // `hardware_concurrency` may return 0 when it can't tell, which also means no extra threads.
  if (processors <= 1 || jobs < 2)
    return 0;
  // 100 jobs on 64 processors get 32 workers; 3 jobs on 8 processors get 3.
  return std::min({jobs, processors, kMaxWorkers});
}

std::expected<ZipSave, BundleError>
write_zip_bundle(SaveCache &cache, const doc::Document &document, const SaveOptions &options) {
  auto content = build_bundle_content(cache, document, options);
  if (!content)
    return std::unexpected(content.error());
  ZipSave save;
  save.stats = content->stats;
  ZipWriter writer;
  // The manifest goes first, where `looks_like_bundle` finds it without reading the directory.
  if (auto added = writer.add_stored("manifest.json", content->manifest); !added)
    return std::unexpected(added.error());
  for (const auto &[name, png] : content->extra_files)
    if (auto added = writer.add_stored(name, png); !added)
      return std::unexpected(added.error());

  // The cache goes by name alone, so an entry whose content changes has to come under a new name.
  // The jobs point into `content`, which must stay alive and unmodified until they are done.
  std::vector<Job> jobs;
  for (const auto &[name, entry] : content->entries)
    if (!cache.compressed_entries.contains(name))
      jobs.emplace_back(&name, &entry);
  auto compressed = compress_jobs(jobs);
  if (!compressed)
    return std::unexpected(compressed.error());
  TextMap<SharedEntryBytes> fresh;
  for (auto &[name, bytes] : *compressed)
    fresh.emplace(std::move(name), std::move(bytes));

  // Filled only with this save's entries, so cached ones that the document no longer uses drop
  // out.
  TextMap<SharedEntryBytes> kept;
  for (const auto &[name, entry] : content->entries) {
    const bool tile = entry.kind == ContentEntry::Kind::Tile;
    SharedEntryBytes bytes;
    if (const auto old = cache.compressed_entries.find(name);
        old != cache.compressed_entries.end()) {
      bytes = old->second;
      save.stats.tiles_reused += tile ? 1 : 0;
    } else {
      const auto made = fresh.find(name);
      bytes = made != fresh.end() ? made->second : compress(entry);
      (tile ? save.stats.tiles_written : save.stats.blobs_written) += 1;
    }
    if (auto added = writer.add_stored(name, *bytes); !added)
      return std::unexpected(added.error());
    kept.emplace(name, std::move(bytes));
  }
  cache.compressed_entries = std::move(kept);
  auto archive = std::move(writer).finish();
  if (!archive)
    return std::unexpected(archive.error());
  save.bytes = std::move(*archive);
  return save;
}

std::expected<std::vector<std::uint8_t>, BundleError> save_bundle(const doc::Document &document,
                                                                  const SaveOptions &options) {
  SaveCache cache;
  auto save = write_zip_bundle(cache, document, options);
  if (!save)
    return std::unexpected(save.error());
  return std::move(save->bytes);
}

} // namespace format
