#pragma once
// Blurs by one horizontal and one vertical 1-D kernel, and the sampled Gaussian that feeds them.
//
// A kernel has an odd number of weights applied centred (tap k at offset k - n / 2). The source
// may carry a halo around the target or be smaller than it: pixels it does not cover read as
// transparent black (no edge repeat). With the alpha flag colour is premultiplied while
// filtering and divided by the filtered alpha afterwards (0 where that alpha is <= 1e-7). Results
// hold exactly width x height x channels floats of the target. Runs on the calling thread.

#include "algo/float_image.hpp"

#include <vector>

namespace algo {

// [1] below sigma 0.05; otherwise 2 * ceil(3 sigma) + 1 taps of exp(-i^2 / (2 sigma^2)) summing
// to 1.
std::vector<float> gaussian_kernel(float sigma);

std::vector<float> separable_blur(const FloatImage &source, const geom::IntRect &target,
                                  const std::vector<float> &horizontal,
                                  const std::vector<float> &vertical, bool alpha);

} // namespace algo
