#pragma once
// Allocation-free forms of the per-pixel conversions, for the loops over whole tiles.

#include "color/mode_conversion.hpp"
#include "pixel/pixel_format.hpp"

#include <array>
#include <cstddef>

namespace raster::detail {

// Room for the largest pixel: four colour channels and alpha.
using PixelValues = std::array<float, 5>;

color::Rgba display_rgba(const color::PixelFormat &format, const float *values);
// Writes the pixel value list of `to` into `out`; returns its length.
std::size_t convert_values(const color::PixelFormat &from, const color::PixelFormat &to,
                           const float *values, PixelValues &out);

} // namespace raster::detail
