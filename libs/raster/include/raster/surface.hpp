#pragma once
// The tiled pixel surface: the buffer of every layer, mask and channel.
//
// A surface stores pixels of one PixelFormat sparsely: `default_pixel` (one stored pixel) stands
// for every pixel no tile covers, and painted areas live in 256 x 256 tiles in a map ordered by
// (tx, ty). Copying a surface copies the map only; tiles are shared and copied on first write
// (tile_at / tile_mut), so copies never see each other's writes. The pixel plane spans the whole
// int32 range, negative coordinates included.
//
// A surface has no lock: a thread that mutates it holds it exclusively, any number of threads may
// read a surface nobody mutates. Infallible operations stop the program when memory runs out;
// the `try_` / `_mut` / `new_tile_buffer` forms report SurfaceAllocError and leave the surface
// unchanged.

#include "pixel/pixel_format.hpp"
#include "raster/surface_alloc_error.hpp"
#include "raster/tile.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace raster {

using TileMap = std::map<TileKey, TilePtr>;

// A default-constructed surface equals new_surface(PixelFormat{}): records that hold a surface
// member are valid before anything is assigned to it.
struct Surface {
  color::PixelFormat format;
  std::vector<std::uint8_t> default_pixel = // exactly format.bytes_per_pixel() bytes
      std::vector<std::uint8_t>(color::PixelFormat{}.bytes_per_pixel(), 0);
  TileMap tiles;
};

// Zero default pixel, no tiles.
Surface new_surface(const color::PixelFormat &format);
// Default pixel encoded from the first min(values, N) values, the other samples zero.
Surface new_surface_filled(const color::PixelFormat &format, std::span<const float> values);
std::vector<float> default_pixel_f32(const Surface &surface);

// A tile buffer whose every pixel is `pixel` (bytes_per_pixel bytes).
std::shared_ptr<Tile> filled_tile_buffer(const color::PixelFormat &format,
                                         std::span<const std::uint8_t> pixel);
[[nodiscard]] std::expected<std::shared_ptr<Tile>, SurfaceAllocError>
new_tile_buffer(const color::PixelFormat &format, std::span<const std::uint8_t> pixel);
// A new tile (count 1) filled with `values` encoded in the surface's format.
std::shared_ptr<Tile> pixels_from_f32(const Surface &surface, std::span<const float> values);

// Writable bytes of tile (tx, ty): a missing tile is created filled with the default pixel, a
// shared one is replaced by a private copy first. Creates tiles, so readers must not use it.
std::span<std::uint8_t> tile_at(Surface &surface, std::int32_t tx, std::int32_t ty);
[[nodiscard]] std::expected<std::span<std::uint8_t>, SurfaceAllocError>
tile_mut(Surface &surface, std::int32_t tx, std::int32_t ty);

// Removes every tile all of whose pixels equal the default pixel byte for byte.
void prune_default_tiles(Surface &surface);

// The stored tile under a key, or null; never creates anything.
inline const Tile *find_tile(const Surface &surface, TileKey key) noexcept {
  const auto it = surface.tiles.find(key);
  return it == surface.tiles.end() ? nullptr : it->second.get();
}

} // namespace raster
