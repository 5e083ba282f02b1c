#pragma once
// The Photo Filter matrix (linear sRGB through D50-relative XYZ, scaled by the filter colour),
// which the GPU compositor also takes. Pure; never fails.

#include <array>

namespace compose::adjust {

// Row-major 3x3 matrix on linear RGB. Density is clamped to 0..1 (non-finite counts as 0); with
// `normalise` the luminance scale is divided out.
[[nodiscard]] std::array<float, 9> photo_filter_matrix(const std::array<float, 3> &filter,
                                                       float density, bool normalise) noexcept;

} // namespace compose::adjust
