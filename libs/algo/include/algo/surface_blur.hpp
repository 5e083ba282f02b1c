#pragma once
// Surface Blur: an edge-preserving mean over the (2r + 1)^2 window, where each usable neighbour
// weighs max(0, 1 - |v - x| / b) against the centre value x (b = max(threshold, 1) / 255 x 2.5).
// The same mean is computed by a sliding histogram (8-bit data, larger windows), a sliding
// sorted-value index (radius above 9, finite data) or a direct sum, whichever applies first.
// Colour is used straight; with the alpha flag only samples inside the source with alpha > 0
// count and alpha is copied unchanged. Runs on the calling thread.

#include "algo/float_image.hpp"

#include <vector>

namespace algo {

std::vector<float> surface_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                float radius, float threshold);

} // namespace algo
