#pragma once
// The walk shared by region operations: every key of a rectangle's tile range, ty outer and tx
// inner, with the tile's rectangle and its non-empty intersection with the region.

#include "raster/tile.hpp"

#include <cstddef>
#include <cstdint>

namespace raster::detail {

struct TilePart {
  TileKey key;
  geom::IntRect tile;  // the tile's rectangle
  geom::IntRect inner; // its intersection with the region, never empty
};

template <class Fn> void for_each_tile_part(const geom::IntRect &rect, Fn &&fn) {
  const TileRange range = tile_range(rect);
  if (range.empty())
    return;
  for (std::int64_t ty = range.ty0; ty <= range.ty1; ++ty)
    for (std::int64_t tx = range.tx0; tx <= range.tx1; ++tx) {
      const TileKey key{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)};
      const geom::IntRect t = tile_rect(key.tx, key.ty);
      const geom::IntRect inner = intersect(t, rect);
      if (!inner.empty())
        fn(TilePart{key, t, inner});
    }
}

// Offset, in pixels, of (x, y) inside a tile whose rectangle starts at (tile.x0, tile.y0).
inline std::size_t tile_offset(const geom::IntRect &tile, std::int32_t x, std::int32_t y) noexcept {
  return static_cast<std::size_t>(std::int64_t{y} - tile.y0) * 256 +
         static_cast<std::size_t>(std::int64_t{x} - tile.x0);
}

// Offset, in pixels, of (x, y) inside a region buffer of width `width` for `rect`.
inline std::uint64_t region_offset(const geom::IntRect &rect, std::uint64_t width, std::int32_t x,
                                   std::int32_t y) noexcept {
  return static_cast<std::uint64_t>(std::int64_t{y} - rect.y0) * width +
         static_cast<std::uint64_t>(std::int64_t{x} - rect.x0);
}

} // namespace raster::detail
