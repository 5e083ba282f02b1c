#pragma once
// Smoothing a selection plane: a box average of whole-pixel radius over the non-zero bounds
// grown by the box's reach (border values repeat), then a threshold at one half, so the result
// is a hard mask with rounded corners and without specks smaller than the box.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

struct MaskBounds {
  std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // half-open
};

// The bounds of the values other than 0 (NaN counts), or none when every value is 0.
std::optional<MaskBounds> mask_nonzero_bounds(std::span<const float> mask, std::size_t width,
                                              std::size_t height);

std::vector<float> smooth_selection_mask(std::span<const float> mask, std::size_t width,
                                         std::size_t height, float radius);

} // namespace algo

namespace algo {

// Feathering: a Gaussian of sigma = radius over the non-zero bounds grown by ceil(3 sigma),
// zeros beyond the plane, magnitudes below 1e-7 flushed to 0. Radii below 0.1 (or NaN) and
// lengths that do not match return a copy.
std::vector<float> feather_mask(std::span<const float> mask, std::size_t width, std::size_t height,
                                float radius);

} // namespace algo
