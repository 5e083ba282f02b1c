#pragma once
// Rewriting the tiles of one surface side by side on the worker pool.
//
// The surface's tile map is only touched by the calling thread: the tiles of the rectangle are
// taken out first (raster/tile_list.hpp), each pool task then owns the tile it is handed and
// makes it private before anything is written (a tile also held elsewhere, such as one shared
// with an earlier document state or the one default tile lent to every missing key, is copied;
// a shared tile is never written), and the calling thread puts the tiles back at the end. So
// distinct tiles of one surface are written concurrently without a lock, and every copy of the
// surface keeps what it had.
//
// `fn` is called at most once per tile whose rectangle meets `rect`, concurrently for distinct
// tiles. It is handed the part of the tile inside `rect` as W x H x N floats (the layout of
// raster/region.hpp, W x H being `inner`'s size), holding the stored values unless `decode` is
// off, in which case `fn` must set every sample; the values are encoded back into the tile with
// the clamping of a region write when `fn` returns. `scratch` is `scratch_per_pixel` floats per
// pixel of `inner` that belong to this call alone, for whatever `fn` reads beside the tile. `fn`
// may use the pool itself; it must not touch the surface being updated.
//
// With `prune`, a tile left holding only the default pixel is dropped instead of put back. The
// cancel check is asked before each tile; a tile not reached keeps its old contents (a key that
// had no tile still has none) and the call answers false. A tile copy that cannot be allocated
// stops the run the same way and gives SurfaceAllocError; the tiles written until then stay.

#include "base/cancel.hpp"
#include "raster/surface.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <span>

namespace raster {

struct TileUpdate {
  TileKey key;
  geom::IntRect inner;     // the tile's part inside the rectangle, never empty
  std::span<float> values; // inner's pixels, N floats each
  std::span<float> scratch;
};

using TileUpdateFn = std::function<void(const TileUpdate &)>;

struct TileUpdateOptions {
  bool decode = true;
  bool prune = false;
  std::size_t scratch_per_pixel = 0;
};

// True when every tile was visited, false when the cancel check stopped the run.
[[nodiscard]] std::expected<bool, SurfaceAllocError>
update_tiles_parallel(Surface &surface, const geom::IntRect &rect, const TileUpdateFn &fn,
                      const TileUpdateOptions &options = {}, const base::CancelCheck &cancel = {});

} // namespace raster
