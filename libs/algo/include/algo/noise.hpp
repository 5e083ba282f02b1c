#pragma once
// The noise arms: Add Noise, and Median with its Dust & Scratches variant. Each reads a source
// that covers the target and the kind's halo and returns the target's samples, unclamped.
//
// Add Noise hashes the pixel's surface position, the seed and the channel, so every tile,
// preview and repeated run gives the same pattern. The median window of radius r is the disc
// dx^2 + dy^2 <= r (r + 1); every channel, alpha included, is filtered on its own, samples
// outside the source count as 0, and values are ordered by the IEEE total order.

#include "algo/float_image.hpp"

#include <cstdint>
#include <vector>

namespace algo {

std::vector<float> add_noise(const FloatImage &source, const geom::IntRect &target, bool has_alpha,
                             float amount, bool gaussian, bool monochromatic, std::uint32_t seed);

// With dust, the unfiltered sample is kept where it lies within threshold / 255 of the median.
std::vector<float> median_dust_scratches(const FloatImage &source, const geom::IntRect &target,
                                         float radius, bool dust, float threshold);

struct DiscOffset {
  std::int32_t dx = 0, dy = 0;
};

// The window's offsets in order: dy from -r to r, and within each dy, dx from -r to r.
std::vector<DiscOffset> disc_offsets(std::int32_t r);

} // namespace algo
