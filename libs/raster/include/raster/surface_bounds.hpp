#pragma once
// Bounds queries over a surface's tiles. All comparisons are byte-wise: in an F32 surface a
// stored -0.0 differs from a default 0.0.

#include "raster/surface.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace raster {

// Tile-local half-open rectangle, coordinates 0..256.
struct TileLocalRect {
  std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const TileLocalRect &, const TileLocalRect &) = default;
};

// Union of the rectangles of all stored tiles; {0,0,0,0} without tiles.
geom::IntRect tile_bounds(const Surface &surface);
// Smallest rectangle holding every pixel whose bytes differ from the default; {0,0,0,0} if none.
geom::IntRect content_bounds(const Surface &surface);
// Smallest tile-local rectangle of pixels differing from `pixel`; none when all equal it or
// `pixel` is empty.
std::optional<TileLocalRect> tile_content_bounds(std::span<const std::uint8_t> tile,
                                                 std::span<const std::uint8_t> pixel);
// The same scan as a flag and bounds: painted is false (and bounds empty) when every pixel
// equals `pixel`.
struct TilePaintedBounds {
  bool painted = false;
  TileLocalRect bounds;
};
inline TilePaintedBounds tile_painted_bounds(std::span<const std::uint8_t> tile,
                                             std::span<const std::uint8_t> pixel) {
  const auto bounds = tile_content_bounds(tile, pixel);
  return bounds ? TilePaintedBounds{true, *bounds} : TilePaintedBounds{};
}

// True when some key of the rectangle's tile range is stored; false for an empty rectangle.
bool rect_has_tiles(const Surface &surface, const geom::IntRect &rect);

} // namespace raster
