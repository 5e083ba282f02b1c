#pragma once
// The 4096-entry table of a point curve, shared by the Curves adjustment and the contour tables:
// entry i holds the curve's output at the input i / 4095. The curve is the natural cubic spline
// through the points (two points give a straight line), held flat beyond the first and last
// point and clamped to 0..1. Never fails.

#include "doc/adjustment.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace compose {

inline constexpr std::size_t kCurveLutSize = 4096;

// Points are sorted by input (stably); a point within 0.000001 of the input kept before it is
// dropped, and so is a point whose input is not a number. Fewer than two points left give the
// identity table.
[[nodiscard]] std::vector<float> curve_lut(std::span<const doc::CurvePoint> points);

} // namespace compose
