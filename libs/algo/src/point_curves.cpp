/*
 * Validates user curve points and turns them into a PointCurve, reporting the first broken rule as
 * text. The batch check runs the same validation and discards the curves it builds.
 */
#include "algo/point_curves.hpp"

#include <fmt/format.h>

#include <cmath>

namespace algo {
namespace {

bool is_level(float value) { return std::isfinite(value) && value >= 0.0f && value <= 255.0f; }

} // namespace

std::expected<std::optional<PointCurve>, std::string>
tone_curve_from_points(std::span<const CurvePoint> points) {
  // No points is a success that holds no curve, so check_point_curves accepts such an entry too.
  if (points.empty())
    return std::nullopt;
  if (points.size() == 1)
    return std::unexpected(std::string("a nonempty curve needs at least two points"));
  if (points.size() > max_curve_points)
    return std::unexpected(fmt::format("at most {} curve points", max_curve_points));
  for (const CurvePoint &point : points)
    if (!is_level(point[0]) || !is_level(point[1]))
      return std::unexpected(std::string("curve coordinates must be finite and in 0..=255"));
  // Only inputs are ordered; outputs may rise or fall. Inputs 10 and 11 pass, while 10 and 10.5
  // are refused.
  for (std::size_t i = 1; i < points.size(); ++i)
    if (points[i][0] - points[i - 1][0] < 1.0f)
      return std::unexpected(std::string("curve inputs must increase by at least one level"));
  return PointCurve{{points.begin(), points.end()}};
}

// Stops at the first failing curve and puts its key before the message.
std::expected<void, std::string> check_point_curves(std::span<const NamedPointCurve> curves) {
  for (const NamedPointCurve &curve : curves)
    if (auto built = tone_curve_from_points(curve.points); !built)
      return std::unexpected(fmt::format("{}: {}", curve.key, built.error()));
  return {};
}

} // namespace algo
