#include "compose/painted_bounds.hpp"

#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace compose {
namespace {

struct Entry {
  std::weak_ptr<const raster::Tile> tile;
  std::vector<std::uint8_t> default_bytes;
  raster::TilePaintedBounds result;
};

struct Cache {
  std::mutex lock;
  std::unordered_map<const raster::Tile *, Entry> entries;
  std::size_t prune_threshold = 0;
};

Cache &cache() {
  static Cache instance;
  return instance;
}

std::int32_t sat32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void prune(Cache &c) {
  if (c.entries.size() <= c.prune_threshold)
    return;
  std::erase_if(c.entries, [](const auto &kv) { return kv.second.tile.expired(); });
  c.prune_threshold = std::max<std::size_t>(2 * c.entries.size(), 65536);
}

} // namespace

geom::IntRect cached_content_bounds(const raster::Surface &surface) {
  if (surface.tiles.empty())
    return {};
  const std::vector<std::uint8_t> &def = surface.default_pixel;
  Cache &c = cache();
  const std::lock_guard guard(c.lock);
  prune(c);
  geom::IntRect bounds;
  bool any = false;
  for (const auto &[key, tile] : surface.tiles) {
    raster::TilePaintedBounds result;
    if (tile.use_count() > 1) {
      // A shared tile is copied before any write, so its address stands for its bytes.
      Entry &e = c.entries[tile.get()];
      if (e.tile.lock() != tile || e.default_bytes != def) {
        e.tile = tile;
        e.default_bytes = def;
        e.result = raster::tile_painted_bounds(tile->bytes(), def);
      }
      result = e.result;
    } else {
      // The surface's only owner may still write this tile in place: scan it every time.
      result = raster::tile_painted_bounds(tile->bytes(), def);
    }
    if (!result.painted)
      continue;
    const std::int64_t x = std::int64_t{key.tx} * 256, y = std::int64_t{key.ty} * 256;
    const raster::TileLocalRect &r = result.bounds;
    const geom::IntRect t{sat32(x + r.x0), sat32(y + r.y0), sat32(x + r.x1), sat32(y + r.y1)};
    bounds = any ? geom::int_rect_union(bounds, t) : t;
    any = true;
  }
  return any ? bounds : geom::IntRect{};
}

std::size_t painted_bounds_cache_entries() {
  Cache &c = cache();
  const std::lock_guard guard(c.lock);
  return c.entries.size();
}

} // namespace compose
