#pragma once
// Reduce Noise: the pixels become a luminance plane and two colour-difference planes (by colour
// mode), 8 x 8 block edges are softened on request, edge-preserving guided filters smooth the
// luminance and colour noise, the luminance is optionally sharpened, and the planes are
// recombined into the mode. Alpha and channels no plane names keep their values.

#include "algo/filter_kind.hpp"
#include "algo/float_image.hpp"
#include "pixel/pixel_format.hpp"

#include <span>
#include <vector>

namespace algo {

std::vector<float> reduce_noise(const FloatImage &source, const geom::IntRect &target,
                                color::ColorMode mode, bool has_alpha,
                                const kinds::ReduceNoise &params);

// The guided filter of `input` by `guide`, both width x height planes, radius >= 1.
std::vector<float> guided_filter(std::span<const float> guide, std::span<const float> input,
                                 std::size_t width, std::size_t height, std::size_t radius,
                                 float epsilon);

// In place: every channel replaced by its clamped-edge box mean of radius r.
void box_mean(std::span<float> samples, std::size_t width, std::size_t height, std::size_t channels,
              std::size_t radius);

} // namespace algo
