/*
 * Turns a loose list of (x, y) points into a ResponseCurve of knots with one tangent each. The
 * points are first cleaned, sorted, merged and capped, and y is made non-decreasing; secant slopes
 * then give the tangents, which are limited so that a cubic Hermite through the knots would not
 * overshoot. Fewer than two surviving points give a default ResponseCurve.
 */
#include "paint/response_curve.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace paint {
namespace {

using Point = std::pair<float, float>;

constexpr float kMergeDistance = 0.000001f;

// The float's place in the total order (-0 before +0).
std::int32_t total_order_key(float value) {
  // A negative float has its lower 31 bits flipped, so larger magnitudes sort lower; -0 becomes
  // -1, just below +0 at 0.
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits ^ ((bits >> 31) & 0x7fffffff);
}

std::vector<Point> kept_points(std::span<const Point> points) {
  std::vector<Point> kept;
  for (const auto &[x, y] : points)
    if (std::isfinite(x) && std::isfinite(y))
      kept.emplace_back(std::min(std::max(x, 0.0f), 1.0f), std::min(std::max(y, 0.0f), 1.0f));
  std::stable_sort(kept.begin(), kept.end(), [](const Point &a, const Point &b) {
    return total_order_key(a.first) < total_order_key(b.first);
  });
  std::vector<Point> merged;
  for (const Point &point : kept) {
    // The stable sort keeps input order for equal x, so the later y wins. Merging also keeps the
    // secant divisor away from zero.
    if (!merged.empty() && point.first - merged.back().first < kMergeDistance)
      merged.back().second = point.second;
    else
      merged.push_back(point);
  }
  if (merged.size() > kMaxCurvePoints)
    merged.resize(kMaxCurvePoints);
  // A running maximum: y values 0.2, 0.6, 0.4 become 0.2, 0.6, 0.6, so no secant is negative.
  for (std::size_t i = 1; i < merged.size(); ++i)
    merged[i].second = std::max(merged[i].second, merged[i - 1].second);
  return merged;
}

} // namespace

ResponseCurve transfer_curve_from_points(std::span<const Point> points) {
  const std::vector<Point> kept = kept_points(points);
  if (kept.size() < 2)
    return {};
  ResponseCurve curve;
  curve.count = static_cast<std::uint32_t>(kept.size());
  const std::size_t n = kept.size();
  std::array<float, kMaxCurvePoints> secants{};
  for (std::size_t k = 0; k < n; ++k) {
    curve.xs[k] = kept[k].first;
    curve.ys[k] = kept[k].second;
  }
  for (std::size_t k = 0; k + 1 < n; ++k)
    secants[k] = (curve.ys[k + 1] - curve.ys[k]) / (curve.xs[k + 1] - curve.xs[k]);
  curve.tangents[0] = secants[0];
  curve.tangents[n - 1] = secants[n - 2];
  for (std::size_t k = 1; k + 1 < n; ++k)
    curve.tangents[k] =
        secants[k - 1] * secants[k] <= 0.0f ? 0.0f : (secants[k - 1] + secants[k]) * 0.5f;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (secants[k] == 0.0f) {
      curve.tangents[k] = 0.0f;
      curve.tangents[k + 1] = 0.0f;
      continue;
    }
    const float a = curve.tangents[k] / secants[k];
    const float b = curve.tangents[k + 1] / secants[k];
    const float sum = a * a + b * b;
    // Scales the pair back to radius 3, which is enough for a monotone cubic: a = b = 3 gives t of
    // about 0.707 and ratios of about 2.12.
    if (sum > 9.0f) {
      const float t = 3.0f / std::sqrt(sum);
      curve.tangents[k] = a * t * secants[k];
      curve.tangents[k + 1] = b * t * secants[k];
    }
  }
  return curve;
}

} // namespace paint
