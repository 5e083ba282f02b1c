#include "raster/tile_list.hpp"

#include "tile_alloc.hpp"

#include <limits>
#include <new>

namespace raster {
namespace {

template <class Fn> void for_each_key(const TileRange &range, Fn &&fn) {
  for (std::int64_t ty = range.ty0; ty <= range.ty1; ++ty)
    for (std::int64_t tx = range.tx0; tx <= range.tx1; ++tx)
      fn(TileKey{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)});
}

bool range_has_missing_key(const Surface &surface, const TileRange &range) {
  // At least one key is missing whenever the range holds more keys than the map holds tiles.
  if (range.count() > surface.tiles.size())
    return true;
  bool missing = false;
  for_each_key(range, [&](TileKey key) { missing = missing || !surface.tiles.contains(key); });
  return missing;
}

// Moves the range's tiles out of the map; `shared_default` serves every missing key.
void take_tiles(Surface &surface, const TileRange &range, const TilePtr &shared_default,
                std::vector<TileEntry> &entries) {
  for_each_key(range, [&](TileKey key) {
    const auto it = surface.tiles.find(key);
    if (it == surface.tiles.end()) {
      entries.push_back({key.tx, key.ty, shared_default});
      return;
    }
    entries.push_back({key.tx, key.ty, std::move(it->second)});
    surface.tiles.erase(it);
  });
}

} // namespace

std::vector<TileEntry> tiles_overlapping_rect(Surface &surface, const geom::IntRect &rect) {
  const TileRange range = tile_range(rect);
  std::vector<TileEntry> entries;
  if (range.empty())
    return entries;
  const std::uint64_t count = range.count();
  if (count > entries.max_size())
    detail::out_of_memory(std::numeric_limits<std::uint64_t>::max());
  entries.reserve(static_cast<std::size_t>(count));
  TilePtr shared_default;
  if (range_has_missing_key(surface, range))
    shared_default = filled_tile_buffer(surface.format, surface.default_pixel);
  take_tiles(surface, range, shared_default, entries);
  return entries;
}

std::expected<std::vector<TileEntry>, SurfaceAllocError>
try_tiles_overlapping_rect(Surface &surface, const geom::IntRect &rect) {
  const TileRange range = tile_range(rect);
  std::vector<TileEntry> entries;
  if (range.empty())
    return entries;
  const std::uint64_t count = range.count();
  if (count > entries.max_size())
    return std::unexpected(SurfaceAllocError::too_large());
  try {
    entries.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc &) {
    return std::unexpected(SurfaceAllocError::out_of_memory(count * sizeof(TileEntry)));
  } catch (const std::length_error &) {
    return std::unexpected(SurfaceAllocError::too_large());
  }
  TilePtr shared_default;
  if (range_has_missing_key(surface, range)) {
    auto tile = new_tile_buffer(surface.format, surface.default_pixel);
    if (!tile)
      return std::unexpected(tile.error());
    shared_default = std::move(*tile);
  }
  take_tiles(surface, range, shared_default, entries);
  return entries;
}

void put_tiles_back(Surface &surface, std::vector<TileEntry> &&entries) {
  for (TileEntry &e : entries)
    surface.tiles.insert_or_assign(TileKey{e.tx, e.ty}, std::move(e.tile));
  entries.clear();
}

} // namespace raster
