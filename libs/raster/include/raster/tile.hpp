#pragma once
// One 256 x 256 tile of a surface and the tile geometry every surface operation shares.
//
// A tile is a byte buffer of 65,536 pixels, row 0 first, each pixel stored as the surface's
// PixelFormat lays it out. Tiles are shared between surfaces through std::shared_ptr<const Tile>
// and never written while shared; the identity of a tile buffer is the Tile object's address.
//
// Pixel (x, y) lies in tile (x >> 8, y >> 8) (floor division, so (-1, -1) is in tile (-1, -1))
// as pixel number (y & 255) * 256 + (x & 255). Tile rectangles saturate to the int32 range.

#include "geom/rect.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace raster {

inline constexpr std::int32_t tile_size = 256;
inline constexpr std::size_t kTilePixels = 65536;

class Tile {
public:
  // A zero-filled buffer of `size` bytes, or null when the memory cannot be had.
  static std::shared_ptr<Tile> try_allocate(std::size_t size) noexcept;

  std::span<const std::uint8_t> bytes() const noexcept { return {data_.get(), size_}; }
  std::span<std::uint8_t> bytes() noexcept { return {data_.get(), size_}; }
  std::size_t size() const noexcept { return size_; }

  struct FreeBytes {
    void operator()(std::uint8_t *p) const noexcept { std::free(p); }
  };
  Tile(std::unique_ptr<std::uint8_t[], FreeBytes> data, std::size_t size) noexcept
      : data_(std::move(data)), size_(size) {}

private:
  std::unique_ptr<std::uint8_t[], FreeBytes> data_;
  std::size_t size_;
};

using TilePtr = std::shared_ptr<const Tile>;

// Keys order by tx first, then ty, both ascending.
struct TileKey {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  friend constexpr auto operator<=>(const TileKey &, const TileKey &) = default;
};

constexpr std::int32_t saturate_i32(std::int64_t v) noexcept {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

constexpr TileKey tile_key_of(std::int32_t x, std::int32_t y) noexcept { return {x >> 8, y >> 8}; }

constexpr std::size_t pixel_index_in_tile(std::int32_t x, std::int32_t y) noexcept {
  return static_cast<std::size_t>(y & 255) * 256 + static_cast<std::size_t>(x & 255);
}

constexpr geom::IntRect tile_rect(std::int32_t tx, std::int32_t ty) noexcept {
  const std::int32_t x0 = saturate_i32(std::int64_t{tx} * 256);
  const std::int32_t y0 = saturate_i32(std::int64_t{ty} * 256);
  return {x0, y0, saturate_i32(std::int64_t{x0} + 256), saturate_i32(std::int64_t{y0} + 256)};
}

// Inclusive range of tile keys under a rectangle; empty for an empty rectangle.
struct TileRange {
  std::int32_t tx0 = 0, ty0 = 0, tx1 = -1, ty1 = -1;
  constexpr bool empty() const noexcept { return tx1 < tx0 || ty1 < ty0; }
  constexpr std::uint64_t count() const noexcept {
    return empty() ? 0
                   : static_cast<std::uint64_t>(tx1 - tx0 + 1) *
                         static_cast<std::uint64_t>(ty1 - ty0 + 1);
  }
};

constexpr TileRange tile_range(const geom::IntRect &r) noexcept {
  if (r.empty())
    return {};
  return {r.x0 >> 8, r.y0 >> 8, (r.x1 - 1) >> 8, (r.y1 - 1) >> 8};
}

constexpr geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) noexcept {
  return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
          a.y1 < b.y1 ? a.y1 : b.y1};
}

} // namespace raster
