#pragma once
// Mask helpers of the retouching fills: square dilation by running counts, the chessboard depth
// of a hole, and the harmonic (membrane) fill of a float plane. Masks hold one byte per pixel,
// row-major; non-zero marks a hole pixel or a cell to fill.

#include "base/cancel.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace algo {

// Along every row (rows = true) or column: 1 where any byte within +-radius on that line is set.
std::vector<std::uint8_t> dilate_mask_axis(std::span<const std::uint8_t> mask, std::size_t width,
                                           std::size_t height, std::size_t radius, bool rows);

// The (2 radius + 1)-square dilation: rows, then columns. A copy for radius 0 or a mask whose
// length is not width x height.
std::vector<std::uint8_t> dilate_mask(std::size_t width, std::size_t height,
                                      std::span<const std::uint8_t> mask, std::size_t radius);

// The largest 8-neighbour distance from a hole pixel (1) to the nearest known pixel (0):
// 0 without a hole pixel or with mismatched sizes, 2^32 - 1 without a known pixel.
std::uint32_t max_hole_distance(std::uint64_t width, std::uint64_t height,
                                std::span<const std::uint8_t> mask);

// Every cell to fill receives a smooth interpolation of the fixed cells (the discrete Laplace
// equation over 4-neighbours), solved coarse to fine. Nothing changes when the cancel check
// stops it, when no cell is to fill or when no cell is fixed.
void harmonic_fill(std::size_t width, std::size_t height, std::span<const std::uint8_t> mask,
                   std::span<float> plane, int depth, const base::CancelCheck &cancel);

} // namespace algo
