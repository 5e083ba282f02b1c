#pragma once
// Whole-surface copies shared by several command families: keeping the pixels inside a
// rectangle (at their positions, bit for bit), moving a surface by whole pixels, and the image
// source of the segmentation algorithms (display RGBA of a rectangle, and that RGBA composited
// over mid grey). All of them only read their inputs.

#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace algo {

struct RgbImage {
  std::vector<std::array<float, 3>> pixels; // row-major, width x height entries, 0..1
  std::uint64_t width = 0, height = 0;
};

raster::Surface surface_crop(const raster::Surface &source, const geom::IntRect &rect);
raster::Surface surface_offset_copy(const raster::Surface &source, std::int32_t dx,
                                    std::int32_t dy);
// width x height x 4 floats of display RGBA; empty for an empty rect.
std::vector<float> surface_rgba_region(const raster::Surface &source, const geom::IntRect &rect);
// The first n pixels of the RGBA list over 0.5 grey, colour and alpha clamped to 0..1.
RgbImage rgba_to_rgb_over_grey(std::span<const float> rgba, std::size_t n, std::uint64_t width,
                               std::uint64_t height);

} // namespace algo
