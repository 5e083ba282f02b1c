#pragma once
// Blending a filtered piece with its source by the coverage of a selection mask: coverage 1
// keeps the filtered pixel, 0 takes the source pixel (zeros where the source image does not
// reach), values between mix the two, alpha-aware when the pixels carry alpha.

#include "algo/float_image.hpp"
#include "raster/surface.hpp"

#include <span>

namespace algo {

void blend_tile_by_mask(std::span<float> samples, const geom::IntRect &tile,
                        const raster::Surface &mask, const FloatImage &source, bool has_alpha);

} // namespace algo
