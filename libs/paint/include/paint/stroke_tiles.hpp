#pragma once
// The stroke tile buffer: how much a stroke covers each pixel so far, in a sparse grid of 64 x 64
// tiles (independent of a surface's 256-pixel tiles). Tile (tx, ty) covers 64 tx <= x < 64 tx + 64
// and likewise in y; the tile of a pixel is found by an arithmetic shift, so negative coordinates
// fall in negative tiles. A dab raises coverage toward its opacity and never beyond it, and never
// lowers it. Tiles are made only where a dab brings coverage above 0; the dirty set names the
// tiles written or marked since it was last drained. Copies (snapshot, merge) copy tile contents.

#include "geom/rect.hpp"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace paint {

inline constexpr std::int32_t kStrokeTileSize = 64;
inline constexpr std::size_t kStrokeTilePixels = 4096;

struct StrokeTileKey {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  friend constexpr auto operator<=>(const StrokeTileKey &, const StrokeTileKey &) = default;
};

constexpr std::uint64_t pack_key(StrokeTileKey key) noexcept {
  return (std::uint64_t{static_cast<std::uint32_t>(key.tx)} << 32) |
         std::uint64_t{static_cast<std::uint32_t>(key.ty)};
}
constexpr StrokeTileKey unpack_key(std::uint64_t packed) noexcept {
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
}
constexpr geom::IntRect stroke_tile_rect(StrokeTileKey key) noexcept {
  return {key.tx * kStrokeTileSize, key.ty * kStrokeTileSize, key.tx * kStrokeTileSize + 64,
          key.ty * kStrokeTileSize + 64};
}

// `color`, when a stroke deposits colour per pixel, holds `channels` values a pixel in the
// target's colour mode, premultiplied by the coverage: a pixel a dab of colour C brought from
// coverage 0 to n holds n × C.
struct StrokeTile {
  std::vector<float> coverage = std::vector<float>(kStrokeTilePixels, 0.0f);
  std::vector<float> color; // empty, or channels × 4096
  std::vector<float> wet;   // empty, or 4096: the largest wet-edge value of any dab
};

struct StrokeTiles {
  std::unordered_map<std::uint64_t, StrokeTile> tiles;
  std::unordered_set<std::uint64_t> dirty;
  geom::IntRect bounds;       // union of every accumulated dab rectangle
  std::uint32_t channels = 0; // colour values a pixel; 0 for coverage only
};

// Adds one dab: `mask` holds one value a pixel of `rect`, row-major; `color`, when given to a
// buffer with channels, the dab's colour values; `wet`, when given, a wet-edge value a pixel.
void accumulate_mask(StrokeTiles &buffer, const geom::IntRect &rect, std::span<const float> mask,
                     float opacity, std::span<const float> color = {},
                     std::span<const float> wet = {});
// A pixel's coverage read back as painted: wet edges keep half the coverage inside a wet stroke.
float wet_coverage(float coverage, float wet) noexcept;
// Drains the dirty set, sorted by tx then ty.
std::vector<StrokeTileKey> take_dirty_tiles(StrokeTiles &buffer);
// Every key of the tile map, sorted by tx then ty.
std::vector<StrokeTileKey> all_tile_keys(const StrokeTiles &buffer);
// The region changed since the previous call: the drained dirty tiles clipped to the bounds,
// (0, 0, 0, 0) when empty.
geom::IntRect stroke_bounds(StrokeTiles &buffer);
// Marks the existing tiles under a rectangle dirty.
void mark_dirty_tiles(StrokeTiles &buffer, const geom::IntRect &rect);
// A new buffer holding copies of the given keys, each from `override_from` when given and holding
// it, else from `source`; bounds from the override when given, else from the source.
StrokeTiles snapshot_tiles(const StrokeTiles &source, const StrokeTiles *override_from,
                           std::span<const std::uint64_t> keys);
// Per-pixel maximum of coverage of `from` into `into`; every key of `from` becomes dirty.
void merge_stroke_tiles(StrokeTiles &into, const StrokeTiles &from);
float stroke_coverage_at(const StrokeTiles &buffer, std::int32_t x, std::int32_t y);

} // namespace paint
