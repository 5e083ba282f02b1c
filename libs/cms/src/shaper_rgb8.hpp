#pragma once
// The 8-bit RGB-to-RGB shaper (input tables, 3x3 matrix, output tables), worked in blocks of
// pixels so that the matrix and the fourth-root positions run four values at a time. Results
// are bit-identical to the per-pixel formulas: the same float operations in the same order.

#include <cstddef>
#include <cstdint>

namespace cms {

struct ShaperRgb8 {
  const float *input[3];  // 256-entry 8-bit input tables
  const float *output[3]; // 4096-entry output tables
  const float *matrix;    // 9 coefficients, row by row
  const float *offsets;   // 3
};

// Converts `pixels` pixels; copies `extra` samples after the colour of each pixel.
void shaper_rgb8_run(const ShaperRgb8 &tables, const std::uint8_t *source,
                     std::size_t source_stride, std::uint8_t *destination,
                     std::size_t destination_stride, std::size_t pixels,
                     std::size_t extra) noexcept;

} // namespace cms
