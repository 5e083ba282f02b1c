#pragma once
// SLIC superpixels of a small feature image (any three-channel colour space; the saliency map
// passes L*a*b*): centres seeded on a grid of step S move to the lowest-gradient pixel near
// them, every pixel joins the nearest centre within about two steps under a distance mixing
// colour and position, centres move to their pixels' means, and finally every label is made a
// connected set with fragments under S^2 / 4 pixels merged into a neighbour. Single-threaded;
// never fails.

#include "algo/gaussian_mixture.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace algo {

struct SuperpixelMap {
  std::vector<std::uint32_t> labels; // 0 .. count - 1, each a 4-connected set
  std::uint32_t width = 0, height = 0;
  std::uint32_t count = 0;
  float step = 1.0f;
};

[[nodiscard]] SuperpixelMap slic_superpixels(std::span<const Colour3> features, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t target_count,
                                             float compactness, int iterations);

} // namespace algo
