#pragma once
// The sharpening arms: each compares the image with a Gaussian-blurred copy of itself. Unsharp
// Mask and Smart Sharpen add a multiple of the difference back, High Pass keeps the difference
// around mid grey. The source covers the target and the kind's halo; results hold the target's
// samples, unclamped. With the alpha flag the blur runs on premultiplied colour, transparent
// pixels (alpha <= 0) come back exactly as they were and alpha is never changed.

#include "algo/float_image.hpp"
#include "base/cancel.hpp"

#include <optional>
#include <vector>

namespace algo {

// The spatial Unsharp Mask. None for non-finite amount or threshold, a radius that is NaN,
// infinite, negative or above 15446, rects out of range, 0 or more than 8 channels, data that
// does not match the source's rect, working lists above 134,217,728 samples, or cancellation
// (asked once per row); an empty list for an empty target.
std::optional<std::vector<float>> unsharp_mask_exact(const FloatImage &source,
                                                     const geom::IntRect &target, bool has_alpha,
                                                     float amount, float radius, float threshold,
                                                     const base::CancelCheck &cancel);
// The same never cancelled; an empty list where the exact form gives none.
std::vector<float> unsharp_mask(const FloatImage &source, const geom::IntRect &target,
                                bool has_alpha, float amount, float radius, float threshold);

std::vector<float> smart_sharpen(const FloatImage &source, const geom::IntRect &target,
                                 bool has_alpha, float amount, float radius, float reduce_noise);
std::vector<float> high_pass(const FloatImage &source, const geom::IntRect &target, bool has_alpha,
                             float radius);

} // namespace algo
