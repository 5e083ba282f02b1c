/*
 * Evaluates a response curve as a piecewise cubic through its points, using the stored tangents.
 * Input is clamped to 0..1 with NaN as 0, and an empty curve or the straight line from (0, 0) to
 * (1, 1) returns it directly.
 */
#include "paint/curve_eval.hpp"

#include <algorithm>
#include <cmath>

namespace paint {

float eval_curve(const ResponseCurve &curve, float x) noexcept {
  x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
  const std::uint32_t n = std::min<std::uint32_t>(curve.count, kMaxCurvePoints);
  if (n == 0 ||
      (n == 2 && curve.xs[0] == 0 && curve.ys[0] == 0 && curve.xs[1] == 1 && curve.ys[1] == 1))
    return x;
  if (x <= curve.xs[0])
    return curve.ys[0];
  if (x >= curve.xs[n - 1])
    return curve.ys[n - 1];
  const auto *end = curve.xs.begin() + n;
  // With ascending xs, xs[i] <= x < xs[i + 1], so h is above 0.
  const std::size_t i =
      static_cast<std::size_t>(std::upper_bound(curve.xs.begin(), end, x) - curve.xs.begin()) - 1;
  const float h = curve.xs[i + 1] - curve.xs[i];
  const float t = (x - curve.xs[i]) / h;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float y = curve.ys[i] * (2 * t3 - 3 * t2 + 1) + h * curve.tangents[i] * (t3 - 2 * t2 + t) +
                  curve.ys[i + 1] * (3 * t2 - 2 * t3) + h * curve.tangents[i + 1] * (t3 - t2);
  // Steep tangents cannot overshoot the segment's end values.
  return std::clamp(y, std::min(curve.ys[i], curve.ys[i + 1]),
                    std::max(curve.ys[i], curve.ys[i + 1]));
}

} // namespace paint
