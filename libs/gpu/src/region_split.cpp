/*
 * Cuts rectangles into grid cells, orders tiles for a compose and derives texture, tile and chunk
 * sizes. The functions share no state and depend only on their arguments.
 */
#include "gpu/region_split.hpp"

#include "gpu/rect_ops.hpp"

#include <algorithm>
#include <bit>

namespace gpu {
namespace {

std::int32_t floor_to(std::int32_t v, std::int32_t side) noexcept {
  const std::int32_t q = v >= 0 ? v / side : -((-v + side - 1) / side);
  return q * side;
}

} // namespace

// The grid is anchored at zero, not at the rectangle's corner, so equal pixels fall in equal cells
// whatever the rectangle. With side 256, x from 100 to 600 yields 100-256, 256-512 and 512-600.
std::vector<geom::IntRect> grid_split(const geom::IntRect &rect, std::int32_t side) {
  std::vector<geom::IntRect> cells;
  if (rect.empty() || side < 1)
    return cells;
  for (std::int64_t y = floor_to(rect.y0, side); y < rect.y1; y += side)
    for (std::int64_t x = floor_to(rect.x0, side); x < rect.x1; x += side)
      cells.push_back(
          geom::IntRect{static_cast<std::int32_t>(std::max<std::int64_t>(x, rect.x0)),
                        static_cast<std::int32_t>(std::max<std::int64_t>(y, rect.y0)),
                        static_cast<std::int32_t>(std::min<std::int64_t>(x + side, rect.x1)),
                        static_cast<std::int32_t>(std::min<std::int64_t>(y + side, rect.y1))});
  return cells;
}

// Even counts reverse the list, so successive composes alternate direction. Tiles touching the
// focus then move to the end, with the order inside both groups kept.
std::vector<geom::IntRect> tile_order(std::vector<geom::IntRect> tiles, std::uint64_t compose_count,
                                      const std::optional<geom::IntRect> &focus) {
  if (compose_count % 2 == 0)
    std::ranges::reverse(tiles);
  if (focus)
    std::ranges::stable_partition(
        tiles, [&](const geom::IntRect &t) { return intersect(t, *focus).empty(); });
  return tiles;
}

// A device limit of 16384 and a request of 3000 give max_texture 3000, tile 2048 and chunk 1024. A
// limit of 700 gives 700, 512 and 512.
TileSizes tile_sizes(std::uint32_t device_max, std::uint32_t requested) noexcept {
  TileSizes sizes;
  sizes.max_texture = std::max<std::uint32_t>(std::min(device_max, requested), 256);
  sizes.tile = std::max<std::uint32_t>(
      std::bit_floor(std::min<std::uint32_t>(sizes.max_texture, 2048)), 256);
  sizes.chunk = std::min<std::uint32_t>(sizes.tile, 1024);
  return sizes;
}

} // namespace gpu
