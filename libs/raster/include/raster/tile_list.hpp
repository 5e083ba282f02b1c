#pragma once
// Taking the tiles of a rectangle out of a surface, for tile-parallel work.
//
// The list holds one entry per key of the rectangle's tile range, ty ascending then tx. Stored
// tiles move out of the map into their entries; keys without a tile share one tile filled with
// the default pixel. Until every entry (or its replacement) is put back with put_tiles_back, the
// taken area reads as the default pixel.

#include "raster/surface.hpp"

#include <expected>
#include <vector>

namespace raster {

struct TileEntry {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  TilePtr tile;
};

std::vector<TileEntry> tiles_overlapping_rect(Surface &surface, const geom::IntRect &rect);
// Same, reporting the list's or the default tile's allocation failure with the surface unchanged.
[[nodiscard]] std::expected<std::vector<TileEntry>, SurfaceAllocError>
try_tiles_overlapping_rect(Surface &surface, const geom::IntRect &rect);
// Inserts every entry under its key, in list order, replacing what is there.
void put_tiles_back(Surface &surface, std::vector<TileEntry> &&entries);

} // namespace raster
