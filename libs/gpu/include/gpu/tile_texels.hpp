#pragma once
// One stored 256 x 256 surface tile (or the default pixel of a tile the surface does not store)
// as the bytes of one texel block in one of six layouts, and two questions an uploader asks
// about a rectangle of tiles: how many are unchanged since their last upload, and which it
// covers only partly. Pure; `encode_tile` may run on many threads at once.

#include "raster/surface.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace gpu {

enum class TileTexelFormat : std::uint8_t {
  StoredRgba8 = 0,    // rgba8unorm: the stored bytes (8-bit RGBA surfaces)
  DisplayRgba8 = 1,   // rgba8unorm: display RGBA
  DisplayRgba16F = 2, // rgba16float: display RGBA
  StoredR8 = 3,       // r8unorm: the stored bytes (8-bit single-channel surfaces)
  FirstR16F = 4,      // r16float: the first sample
  FirstR32F = 5,      // r32float: the first sample
  DisplayRgba32F = 6, // rgba32float: display RGBA (deep colour sources, see upload_format)
  // The layer uploader's names for the same codes.
  Rgba8Copy = StoredRgba8,
  Rgba8Convert = DisplayRgba8,
  RgbaHalf = DisplayRgba16F,
  MaskR8 = StoredR8,
  MaskHalf = FirstR16F,
  MaskFloat = FirstR32F,
  RgbaFloat = DisplayRgba32F,
};

[[nodiscard]] std::size_t block_bytes(TileTexelFormat format) noexcept;

// IEEE 754 half precision, round to nearest, ties to even.
[[nodiscard]] std::uint16_t to_half(float value) noexcept;

// The one texel that fills the block of a tile the surface does not store.
[[nodiscard]] std::vector<std::uint8_t> default_texel(const raster::Surface &surface,
                                                      TileTexelFormat format);

[[nodiscard]] std::vector<std::uint8_t> encode_tile(const raster::Surface &surface,
                                                    const raster::Tile *tile,
                                                    TileTexelFormat format, std::int32_t column,
                                                    std::int32_t row);

// What an uploader last wrote at each tile position: counted references, so an identity it
// compares with is never a recycled address.
using UploadedTiles = std::map<std::pair<std::int32_t, std::int32_t>, raster::TilePtr>;

// Tiles of `rect` the surface stores and `uploaded` holds with the same identity.
[[nodiscard]] std::uint64_t count_unchanged_tiles(const raster::Surface &surface,
                                                  const geom::IntRect &rect,
                                                  const UploadedTiles &uploaded);

// Walks one row of tiles, column by column, answering those whose cell sticks out of `rect`.
struct PartialTileWalk {
  std::int32_t row = 0;
  std::int32_t next_column = 0;
  std::int32_t last_column = 0;
  bool done = false;
};
// The next (column, row) of the walk whose cell is not inside `rect`; none, and the walk done,
// when no column is left.
[[nodiscard]] std::optional<std::pair<std::int32_t, std::int32_t>>
next_partial_tile(PartialTileWalk &walk, const geom::IntRect &rect);

} // namespace gpu
