#pragma once
// The response curve of a brush dynamic and of the pen pressure preference: at most 16 points
// within 0..1, ordered by input, outputs that never fall, and a tangent per point for a
// monotone cubic between them (Fritsch–Carlson).

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace paint {

inline constexpr std::size_t kMaxCurvePoints = 16;

struct ResponseCurve {
  std::array<float, kMaxCurvePoints> xs{0.0f, 1.0f};
  std::array<float, kMaxCurvePoints> ys{0.0f, 1.0f};
  std::array<float, kMaxCurvePoints> tangents{1.0f, 1.0f};
  std::uint32_t count = 2; // 2..16; the default is the identity (0, 0)-(1, 1)
  friend bool operator==(const ResponseCurve &, const ResponseCurve &) = default;
};

// Builds the curve from (x, y) points in any order; never fails. Points with a non-finite
// coordinate are dropped and the others clamped to 0..1; they are sorted by x (stable, in the
// total order of floats), a point within 1e-6 of the last kept x gives that point its y, the
// first 16 remain and each y is raised to at least the one before. Fewer than two points give
// the identity curve.
ResponseCurve transfer_curve_from_points(std::span<const std::pair<float, float>> points);

} // namespace paint
