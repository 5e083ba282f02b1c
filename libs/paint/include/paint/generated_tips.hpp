#pragma once
// The tip images of the built-in brush presets, computed instead of stored: each generator is a
// pure function of its edge length, seed and count and returns a square n × n tile (0 × 0 for
// n = 0), the same image for the same arguments. Samples are mask values, 0 no coverage and
// 65535 full coverage. Rows are computed side by side on the worker pool.

#include "paint/gray_tile.hpp"

#include <cstdint>

namespace paint {

GrayTile chalk_tip(std::uint32_t n, std::uint32_t seed);    // rough-edged disc with grain
GrayTile charcoal_tip(std::uint32_t n, std::uint32_t seed); // noisy ellipse, horizontal streaks
GrayTile bristle_tip(std::uint32_t n, std::uint32_t seed);  // flat ellipse of bristle stripes
GrayTile rake_tip(std::uint32_t n, std::uint32_t seed, std::uint32_t tines); // 0 tines act as 1
GrayTile sponge_tip(std::uint32_t n, std::uint32_t seed); // porous blob with a wavy rim
GrayTile dot_cluster_tip(std::uint32_t n, std::uint32_t seed, std::uint32_t dots);
GrayTile grass_tip(std::uint32_t n, std::uint32_t seed, std::uint32_t blades);
GrayTile leaf_tip(std::uint32_t n);    // one leaf, its stalk at the left edge
GrayTile sparkle_tip(std::uint32_t n); // four-pointed star

} // namespace paint
