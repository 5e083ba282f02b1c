#include "raster/tile_update.hpp"

#include "base/parallel.hpp"
#include "row_codec.hpp"
#include "tile_alloc.hpp"
#include "tile_walk.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace raster {
namespace {

// Float buffers lent to one tile task at a time, so that a run allocates one buffer per task
// running at once rather than one per tile; they are freed when the run ends.
class ScratchPool {
public:
  struct Buffer {
    std::unique_ptr<float[]> data;
    std::size_t size = 0;
  };

  Buffer take(std::size_t size) {
    {
      const std::lock_guard lock(mutex_);
      const auto fits =
          std::find_if(free_.begin(), free_.end(), [&](const Buffer &b) { return b.size >= size; });
      if (fits != free_.end()) {
        Buffer buffer = std::move(*fits);
        free_.erase(fits);
        return buffer;
      }
    }
    return {std::unique_ptr<float[]>(new (std::nothrow) float[size]), size};
  }

  void give(Buffer buffer) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
  }

private:
  std::mutex mutex_;
  std::vector<Buffer> free_;
};

struct Entry {
  TileKey key;
  TilePtr tile; // null: no tile stored (or dropped as default)
  bool shared = false;
};

// Every key of the range leaves the map; what was stored travels in its entry.
void take_entries(Surface &surface, const TileRange &range, std::vector<Entry> &entries) {
  for (std::int64_t ty = range.ty0; ty <= range.ty1; ++ty)
    for (std::int64_t tx = range.tx0; tx <= range.tx1; ++tx) {
      const TileKey key{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)};
      Entry entry{key, nullptr, false};
      if (const auto it = surface.tiles.find(key); it != surface.tiles.end()) {
        entry.tile = std::move(it->second);
        surface.tiles.erase(it);
        // Decided before any task runs: copies made by other tasks change the counts.
        entry.shared = entry.tile.use_count() > 1;
      }
      entries.push_back(std::move(entry));
    }
}

// Puts the entries back even when a task threw, so the surface never loses a tile.
struct PutBack {
  Surface &surface;
  std::vector<Entry> &entries;
  ~PutBack() {
    for (Entry &e : entries)
      if (e.tile)
        surface.tiles.insert_or_assign(e.key, std::move(e.tile));
  }
};

struct Run {
  const Surface &surface;
  const geom::IntRect &rect;
  const TileUpdateFn &fn;
  const TileUpdateOptions &options;
  std::vector<std::uint8_t> default_row;
  ScratchPool scratch{};
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> failed_bytes{0};
};

// The private tile an entry's task writes, or null when it cannot be allocated.
std::shared_ptr<Tile> private_tile(const Run &run, const Entry &entry, bool whole) {
  if (!entry.tile) {
    if (whole && !run.options.decode)
      return Tile::try_allocate(detail::tile_bytes(run.surface.format));
    return detail::try_filled_tile(run.surface.format, run.surface.default_pixel);
  }
  if (entry.shared)
    return detail::try_copy_tile(*entry.tile);
  return std::const_pointer_cast<Tile>(entry.tile);
}

void code_rows(const Run &run, const geom::IntRect &tile, const geom::IntRect &inner,
               std::uint8_t *bytes, float *values, bool decode) {
  const std::size_t n = run.surface.format.samples_per_pixel();
  const std::size_t b = run.surface.format.bytes_per_pixel();
  const auto samples = static_cast<std::size_t>(inner.width()) * n;
  for (std::int32_t y = inner.y0; y < inner.y1; ++y) {
    std::uint8_t *row = bytes + detail::tile_offset(tile, inner.x0, y) * b;
    float *dst = values + static_cast<std::size_t>(y - inner.y0) * samples;
    if (decode)
      detail::decode_row(row, run.surface.format.sample, samples, dst);
    else
      detail::encode_row(dst, run.surface.format.sample, samples, row);
  }
}

void update_entry(Run &run, Entry &entry) {
  const geom::IntRect tile = tile_rect(entry.key.tx, entry.key.ty);
  const geom::IntRect inner = intersect(tile, run.rect);
  if (inner.empty())
    return;
  auto writable = private_tile(run, entry, inner == tile);
  if (!writable) {
    run.failed_bytes = detail::tile_bytes(run.surface.format);
    run.failed = true;
    return;
  }
  const std::size_t pixels =
      static_cast<std::size_t>(inner.width()) * static_cast<std::size_t>(inner.height());
  const std::size_t n = run.surface.format.samples_per_pixel();
  // Whole-tile buffers, so that any buffer of the pool serves any tile of the run.
  auto buffer = run.scratch.take(kTilePixels * (n + run.options.scratch_per_pixel));
  if (!buffer.data) {
    run.failed_bytes = buffer.size * sizeof(float);
    run.failed = true;
    return;
  }
  const std::span<float> values(buffer.data.get(), pixels * n);
  const std::span<float> scratch(buffer.data.get() + pixels * n,
                                 pixels * run.options.scratch_per_pixel);
  std::uint8_t *bytes = writable->bytes().data();
  if (run.options.decode)
    code_rows(run, tile, inner, bytes, values.data(), true);
  run.fn(TileUpdate{entry.key, inner, values, scratch});
  code_rows(run, tile, inner, bytes, values.data(), false);
  run.scratch.give(std::move(buffer));
  if (run.options.prune && detail::tile_equals_row(*writable, run.default_row))
    entry.tile = nullptr;
  else
    entry.tile = std::move(writable);
}

} // namespace

std::expected<bool, SurfaceAllocError>
update_tiles_parallel(Surface &surface, const geom::IntRect &rect, const TileUpdateFn &fn,
                      const TileUpdateOptions &options, const base::CancelCheck &cancel) {
  detail::expects_valid(surface);
  const TileRange range = tile_range(rect);
  if (range.empty())
    return true;
  std::vector<Entry> entries;
  if (range.count() > entries.max_size() / 2)
    return std::unexpected(SurfaceAllocError::too_large());
  try {
    entries.reserve(static_cast<std::size_t>(range.count()));
  } catch (const std::bad_alloc &) {
    return std::unexpected(SurfaceAllocError::out_of_memory(range.count() * sizeof(Entry)));
  }
  Run run{surface, rect, fn, options, {}};
  if (options.prune)
    run.default_row = detail::pixel_row(surface.default_pixel);
  take_entries(surface, range, entries);
  const PutBack put_back{surface, entries};
  const auto stop = [&] { return run.failed.load() || base::cancelled(cancel); };
  std::atomic<std::size_t> visited{0};
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(entries.size()), 1,
      [&](std::int64_t begin, std::int64_t end) {
        for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
          if (stop())
            return;
          update_entry(run, entries[i]);
          visited.fetch_add(1, std::memory_order_relaxed);
        }
      },
      stop);
  if (run.failed)
    return std::unexpected(SurfaceAllocError::out_of_memory(run.failed_bytes));
  return visited.load() == entries.size();
}

} // namespace raster
