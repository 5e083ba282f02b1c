#pragma once
// The point curves of the camera raw settings: up to four lists of (input, output) pairs in
// levels 0..255 (the curve of all channels, then red, green and blue). Callers check them here
// before developing; the develop step takes them as checked. Nothing here allocates beyond the
// returned curve, and nothing holds state.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace algo {

using CurvePoint = std::array<float, 2>; // input, output

struct PointCurve {
  std::vector<CurvePoint> points; // 2..16 points, inputs at least one level apart
};

inline constexpr std::size_t max_curve_points = 16;

// No points: no curve. Otherwise the points as a curve, or why they cannot be one ("a nonempty
// curve needs at least two points", "at most 16 curve points", "curve coordinates must be
// finite and in 0..=255", "curve inputs must increase by at least one level").
[[nodiscard]] std::expected<std::optional<PointCurve>, std::string>
tone_curve_from_points(std::span<const CurvePoint> points);

struct NamedPointCurve {
  std::string_view key; // "pointCurve", "pointCurveRed", ...
  std::span<const CurvePoint> points;
};

// Checks the curves in order and stops at the first that fails: "{key}: {reason}".
[[nodiscard]] std::expected<void, std::string>
check_point_curves(std::span<const NamedPointCurve> curves);

} // namespace algo
