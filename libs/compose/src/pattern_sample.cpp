#include "compose/pattern_sample.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

std::int64_t wrap(std::int64_t i, std::int64_t n) {
  const std::int64_t r = i % n;
  return r < 0 ? r + n : r;
}

// Floor of a coordinate as an integer, kept in a range where the wrap stays exact.
std::int64_t floor_index(double v) {
  return static_cast<std::int64_t>(std::clamp(std::floor(v), -9.0e15, 9.0e15));
}

} // namespace

double inverse_pattern_scale(float scale) noexcept {
  return std::isfinite(scale) && scale > 0.001f ? 1.0 / scale : 1.0;
}

Placement anchored_placement(std::pair<float, float> phase, bool link,
                             std::pair<double, double> origin, float scale) noexcept {
  Placement p;
  p.origin_x = phase.first + (link ? origin.first : 0.0);
  p.origin_y = phase.second + (link ? origin.second : 0.0);
  p.inverse_scale = inverse_pattern_scale(scale);
  return p;
}

std::array<float, 4> pattern_sample(const Tile &tile, double x, double y) noexcept {
  const auto w = static_cast<std::int64_t>(tile.width), h = static_cast<std::int64_t>(tile.height);
  if (w == 0 || h == 0 || tile.pixels.size() < static_cast<std::size_t>(w * h) ||
      !std::isfinite(x) || !std::isfinite(y))
    return {0, 0, 0, 0};
  const double sx = x - 0.5, sy = y - 0.5;
  const std::int64_t x0 = floor_index(sx), y0 = floor_index(sy);
  const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
  double acc[4] = {0, 0, 0, 0};
  const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int k = 0; k < 4; ++k) {
    if (weights[k] == 0.0)
      continue;
    const std::int64_t cx = wrap(x0 + (k & 1), w), cy = wrap(y0 + (k >> 1), h);
    const auto &p = tile.pixels[static_cast<std::size_t>(cy * w + cx)];
    for (int c = 0; c < 4; ++c)
      acc[c] += weights[k] * p[static_cast<std::size_t>(c)];
  }
  if (!(acc[3] > 0.0))
    return {0, 0, 0, 0};
  return {static_cast<float>(acc[0] / acc[3]), static_cast<float>(acc[1] / acc[3]),
          static_cast<float>(acc[2] / acc[3]), static_cast<float>(std::min(acc[3], 1.0))};
}

} // namespace compose
