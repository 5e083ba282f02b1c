#pragma once
// Cutting a region of the document into tiles (what one uniform buffer and one upload serve)
// and tiles into chunks (what one set of slot textures covers): the grid split at multiples of
// the side, and the order tiles are drawn in. Pure.

#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace gpu {

// The cells of the grid of side `side` (anchored at 0) that the rectangle touches, each cut to
// the rectangle, row by row.
[[nodiscard]] std::vector<geom::IntRect> grid_split(const geom::IntRect &rect, std::int32_t side);

// Row by row on odd composes, reversed on even ones; tiles touching `focus` go last.
[[nodiscard]] std::vector<geom::IntRect> tile_order(std::vector<geom::IntRect> tiles,
                                                    std::uint64_t compose_count,
                                                    const std::optional<geom::IntRect> &focus);

// tile = the largest power of two not above min(max_texture, 2048), at least 256;
// chunk = min(tile, 1024).
struct TileSizes {
  std::uint32_t max_texture = 256;
  std::uint32_t tile = 256;
  std::uint32_t chunk = 256;
};
[[nodiscard]] TileSizes tile_sizes(std::uint32_t device_max, std::uint32_t requested) noexcept;

} // namespace gpu
