#pragma once
// Bringing one layer texture up to date with its surface by tile identity: the fill of a new
// texture and the refresh on every use. Tiles that hold one shared tile object at several
// positions are encoded once; blocks are encoded in batches of 64 on the worker pool and
// written in order on the calling thread.

#include "gpu/layer_texture_cache.hpp"

#include <functional>
#include <span>
#include <utility>

namespace gpu {

using TilePosition = std::pair<std::int32_t, std::int32_t>;
using NotedTile = std::pair<TilePosition, raster::TilePtr>;
// The bytes of one source tile at `position` in the entry's format; with no tile, a block of the
// surface's default pixel.
[[nodiscard]] std::vector<std::uint8_t> tile_upload_bytes(const raster::Surface &surface,
                                                          const raster::Tile *tile,
                                                          UploadFormat format,
                                                          const TilePosition &position);
// Makes one tile's bytes; called on the work pool, so it must be safe to call concurrently.
using TileConverter = std::function<std::vector<std::uint8_t>(
    const raster::Surface &, const raster::Tile *, UploadFormat, const TilePosition &)>;

// Writes one encoded block at every position of the entry's texture; the bytes written
// through the queue (the block's length once, 0 for no positions).
std::uint64_t upload_tile_block(Backend &backend, const LayerTexture &entry,
                                std::span<const TilePosition> positions,
                                std::span<const std::uint8_t> block);

// Writes the noted tiles, one conversion per tile object: the groups are converted by
// `convert` in batches of 64, and each batch is written and released before the next is made.
void upload_tiles(Backend &backend, LayerTexture &entry, const raster::Surface &surface,
                  const std::vector<NotedTile> &noted, UploadCounters &counters,
                  const TileConverter &convert = tile_upload_bytes);

// A new texture: every position outside `kept` that the surface stores, and those it does not
// store when the default pixel is not a zero texel.
void fill_layer_texture(Backend &backend, LayerTexture &entry, const raster::Surface &surface,
                        const geom::IntRect &kept, UploadCounters &counters);

// Stamps the entry, then writes the tiles replaced since the last upload and clears the
// positions whose tile was removed.
void refresh_layer_texture(Backend &backend, LayerTexture &entry, const raster::Surface &surface,
                           const TextureStamp &stamp, UploadCounters &counters);

// The positions of the 256 grid a rectangle touches, row by row.
[[nodiscard]] std::vector<TilePosition> tile_positions(const geom::IntRect &rect);

// The document pixels of a tile position, saturated to the 32-bit range.
[[nodiscard]] geom::IntRect tile_square(const TilePosition &position) noexcept;

} // namespace gpu
