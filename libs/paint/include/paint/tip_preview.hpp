#pragma once
// The reduced copy of a brush tip that lists and panels show in place of the full bitmap.

#include "paint/gray_tile.hpp"

#include <cstdint>

namespace paint {

// The tip cut into square blocks of side ceil(max(width, height) / limit) (at least 1), each
// block's samples averaged (integer mean, rounded to a multiple of 257, so a preview is 8-bit
// in substance); the preview measures ceil(width / side) × ceil(height / side), so its longer
// side is at most `limit`. A tile that is not well formed, or a limit of 0, gives an empty tile.
GrayTile tip_preview(const GrayTile &tip, std::uint32_t limit);

} // namespace paint
