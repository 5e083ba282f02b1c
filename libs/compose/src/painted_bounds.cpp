#include "compose/painted_bounds.hpp"

#include "base/budget_cache.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace compose {
namespace {

// Keyed by the tile's address; the weak reference tells a reused address from the tile it was.
struct StoredBounds {
  std::weak_ptr<const raster::Tile> tile;
  std::vector<std::uint8_t> default_bytes;
  raster::TilePaintedBounds result;
};

using Cache = base::BudgetCache<const raster::Tile *, StoredBounds>;

Cache &cache() {
  static Cache instance({});
  return instance;
}

std::atomic<std::size_t> prune_threshold{0};

std::int32_t sat32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Forgets the entries of freed tiles once the cache has doubled since the last sweep.
void prune(Cache &c) {
  if (c.entries() <= prune_threshold.load(std::memory_order_relaxed))
    return;
  c.erase_if([](const raster::Tile *, const StoredBounds &e) { return e.tile.expired(); });
  prune_threshold.store(std::max<std::size_t>(2 * c.entries(), 65536), std::memory_order_relaxed);
}

// A shared tile is copied before any write, so its address stands for its bytes.
raster::TilePaintedBounds shared_tile_bounds(Cache &c,
                                             const std::shared_ptr<const raster::Tile> &tile,
                                             const std::vector<std::uint8_t> &def) {
  if (const auto e = c.find(tile.get()); e && e->tile.lock() == tile && e->default_bytes == def)
    return e->result;
  const raster::TilePaintedBounds result = raster::tile_painted_bounds(tile->bytes(), def);
  c.insert(tile.get(), std::make_shared<const StoredBounds>(StoredBounds{tile, def, result}), 0);
  return result;
}

} // namespace

geom::IntRect cached_content_bounds(const raster::Surface &surface) {
  if (surface.tiles.empty())
    return {};
  const std::vector<std::uint8_t> &def = surface.default_pixel;
  Cache &c = cache();
  prune(c);
  geom::IntRect bounds;
  bool any = false;
  for (const auto &[key, tile] : surface.tiles) {
    // The surface's only owner may still write an unshared tile in place: scan it every time.
    const raster::TilePaintedBounds result = tile.use_count() > 1
                                                 ? shared_tile_bounds(c, tile, def)
                                                 : raster::tile_painted_bounds(tile->bytes(), def);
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

std::size_t painted_bounds_cache_entries() { return cache().entries(); }

} // namespace compose
