#pragma once
// The Gaussian Blur and Box Blur arms of the filter dispatcher. Small radii run a sampled kernel
// (transparent black beyond the source); from sigma or radius 5 up the box engine runs instead
// (edges repeated), so the two sides of that threshold differ near the source's edges.

#include "algo/float_image.hpp"

#include <vector>

namespace algo {

std::vector<float> gaussian_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                 float sigma);
std::vector<float> box_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                            float radius);

} // namespace algo
