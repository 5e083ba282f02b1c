#pragma once
// The non-local patch fill: the hole pixels of a float image are rebuilt from patches found
// elsewhere in the same image, coarse to fine over a pyramid of feature images: the coarsest
// level is peeled from its border inwards, every level alternates PatchMatch search and voting,
// the field of chosen sources is handed down, and the finest level copies each pixel from its
// best source, removes the offset along the border and smooths seams. Every random choice is
// seeded from `seed`, so the same inputs always give the same output. Only hole pixels change.

#include "algo/patch_fill_level.hpp"

#include <variant>

namespace algo {

struct PatchFillParams {
  std::uint64_t patch_radius = 3; // 0 counts as 1
  std::uint64_t em_iterations = 10;
  std::uint64_t search_passes = 2;
  std::uint64_t seed = 0;
  float texture_weight = 50.0f;
  float change_threshold = 0.1f / 255.0f;
};

struct PatchFillFilled {
  std::vector<float> image;
};
struct PatchFillNoSource {};
struct PatchFillCancelled {};

using PatchFillOutcome = std::variant<PatchFillFilled, PatchFillNoSource, PatchFillCancelled>;

// Image: width x height x channels floats, row-major; mask: one byte per pixel, 1 = fill. Sizes
// that do not fit together or a mask without a 1 give an unchanged copy.
PatchFillOutcome nonlocal_patch_fill(std::uint64_t width, std::uint64_t height,
                                     std::uint64_t channels, std::span<const float> image,
                                     std::span<const std::uint8_t> mask,
                                     const PatchFillParams &params,
                                     const PatchFillControl &control);

} // namespace algo
