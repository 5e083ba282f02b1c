#pragma once
// Smart Blur: each pixel averages the neighbours on a sampling grid inside a circle whose
// compared channels all lie within the threshold of its own; the edge modes paint the mode's
// white where a direct neighbour differs by more than the threshold (black or the pixel itself
// elsewhere). Neighbours beyond the source read as 0; alpha is never compared.

#include "algo/float_image.hpp"
#include "pixel/pixel_format.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace algo {

// Offsets (dx, dy) on the grid -R, -R + g, ... within r^2 + 0.5, row by row.
std::vector<std::array<std::int32_t, 2>> smart_blur_offsets(float r, std::int32_t half,
                                                            std::int32_t step);

// quality: Low 0, Medium 1, High 2; mode: Normal 0, EdgeOnly 1, OverlayEdge 2. More than 8
// channels return the source unchanged.
std::vector<float> smart_blur(const FloatImage &source, const geom::IntRect &rect,
                              color::ColorMode mode, bool alpha, float radius, float threshold,
                              std::uint8_t quality, std::uint8_t blur_mode);

} // namespace algo
