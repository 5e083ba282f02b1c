#pragma once
// The feather blur of layer and vector masks: a Gaussian of the given sigma approximated by three
// passes of an extended box filter along each row, then along each column, at a cost per sample
// that does not depend on sigma. Planes are width x height floats, row by row, owned by the caller
// for the call.

#include <cstddef>
#include <span>

namespace compose {

// The extended box filter of one pass: radius and fractional edge weight.
struct BoxFilter {
  std::size_t radius = 0;
  float edge_weight = 0;
};

// The filter whose three passes have variance sigma^2 (sigma clamped to 1000).
[[nodiscard]] BoxFilter feather_filter(float sigma) noexcept;

// Blurs in place; does nothing unless width and height are above 0, the plane holds exactly
// width x height values and sigma is finite and above 0.
void feather_plane(std::span<float> plane, std::size_t width, std::size_t height, float sigma);

// Three passes of the filter over every row of `row_length` values, on the calling thread.
void blur_rows(std::span<float> plane, std::size_t row_length, const BoxFilter &filter);

} // namespace compose
