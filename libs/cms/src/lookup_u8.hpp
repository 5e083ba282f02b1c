#pragma once
// The 8-bit lookup forms with three or four inputs and three or four outputs (sRGB to CMYK,
// CMYK to RGB, RGB to Lab-like tables), one pixel per four-lane vector: the tetrahedral
// interpolation, the fourth-root output tables and the 8-bit encoding run on all outputs at
// once, and the tetrahedron is chosen without branches. Results are bit-identical to the
// per-pixel formulas: each lane runs the same float operations in the same order.

#include "cms/transform.hpp"

#include <cstddef>
#include <cstdint>

namespace cms {

// Whether lookup_u8_run takes the transform (a Lookup form of this shape, on a processor with
// the vector unit it needs).
[[nodiscard]] bool lookup_u8_fits(const ColorTransform &t) noexcept;

// Converts `pixels` pixels; copies `extra` samples after the colour of each pixel.
void lookup_u8_run(const ColorTransform &t, const std::uint8_t *source, std::size_t source_stride,
                   std::uint8_t *destination, std::size_t destination_stride, std::size_t pixels,
                   std::size_t extra) noexcept;

} // namespace cms
