#pragma once
// Display 3-D LUTs: a 3-input transform sampled on an n³ grid of RGBA entries (red fastest,
// grid coordinate i standing for i/(n − 1), alpha 1 as built), and its packing to 8-bit RGBA
// for the canvas. A transform with other channel counts or a grid below 2 is a caller error
// that stops the program.

#include "cms/transform.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cms {

struct DisplayLut3d {
  std::size_t size = 0;
  std::vector<std::array<float, 4>> entries; // index (b·n + g)·n + r
};

DisplayLut3d display_lut3d(const ColorTransform &transform, std::size_t n);

std::vector<std::uint8_t> display_lut3d_rgba8(const DisplayLut3d &lut);

} // namespace cms
