#pragma once
// The per-pixel rule of `compose::blend_into` over one run of a row, for the compositor's roads
// that work row by row rather than on whole tiles. Same results, pixel for pixel.

#include "compose/rgba_image.hpp"

#include <cstdint>
#include <span>

namespace compose::detail {

// Composites source pixels onto the run of tile pixels that starts at document column `x` of
// row `y` (the position only matters to Dissolve); stops at the shorter of the two.
void blend_row(std::span<Pixel> tile, std::span<const Pixel> source, color::BlendMode mode,
               float opacity, float gamma, std::int32_t x, std::int32_t y);

} // namespace compose::detail
