#pragma once
// Allocation of tile buffers for the surface's own code: fallible forms return null or an error,
// the infallible ones stop the program when memory runs out.

#include "base/contract.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace raster::detail {

[[noreturn]] void out_of_memory(std::uint64_t bytes) noexcept;

// The one invariant the public record cannot enforce itself.
inline void expects_valid(const Surface &surface) noexcept {
  base::expects(surface.default_pixel.size() == surface.format.bytes_per_pixel(),
                "surface default pixel does not match its pixel format");
}

inline std::size_t tile_bytes(const color::PixelFormat &format) noexcept {
  return kTilePixels * format.bytes_per_pixel();
}

bool all_zero(std::span<const std::uint8_t> bytes) noexcept;

// Repeats `pixel` over every pixel of `buffer` (which holds a whole number of pixels).
void fill_pixels(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> pixel) noexcept;

// `pixel` repeated over one tile row (256 pixels), for row-wise comparisons and fills.
std::vector<std::uint8_t> pixel_row(std::span<const std::uint8_t> pixel);

// True when every pixel of `tile` equals the pixel repeated in `row`.
bool tile_equals_row(const Tile &tile, std::span<const std::uint8_t> row) noexcept;

// A zero-filled tile buffer of the format's tile size, then filled with `pixel`; null on failure.
std::shared_ptr<Tile> try_filled_tile(const color::PixelFormat &format,
                                      std::span<const std::uint8_t> pixel) noexcept;

// A private copy of `tile`; null on failure.
std::shared_ptr<Tile> try_copy_tile(const Tile &tile) noexcept;

// Bytes of a tile the caller knows no one else refers to.
inline std::span<std::uint8_t> writable_bytes(const TilePtr &tile) noexcept {
  return const_cast<Tile &>(*tile).bytes();
}

} // namespace raster::detail
