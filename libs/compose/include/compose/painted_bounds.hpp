#pragma once
// The bounds of a surface's painted pixels through a process-wide cache of per-tile results, so
// that asking again after an edit rescans only the tiles that changed. Tiles are keyed by the
// address of their shared buffer and held by weak reference, so the cache never keeps a tile
// alive and a reused address never takes an old result. Only shared tiles are cached: a tile
// with a single owner can still be written in place, so it is scanned on every query. The whole
// query runs under the cache's one mutex; any thread may call it.

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstddef>

namespace compose {

// Like raster::content_bounds: {0, 0, 0, 0} when nothing differs from the default pixel.
[[nodiscard]] geom::IntRect cached_content_bounds(const raster::Surface &surface);

// Entries the cache holds now (freed tiles stay until the next prune).
[[nodiscard]] std::size_t painted_bounds_cache_entries();

} // namespace compose
