#pragma once
// The whole-pixel bounds, one pixel wider on every side, of where a region's outline lands
// under a mapping: each edge sampled at 65 evenly spaced points, corners included; points that
// map to no finite position take no part. None when nothing lands or the bounds reach beyond
// two billion pixels.

#include "geom/rect.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace algo::detail {

template <class Map>
std::optional<geom::IntRect> outline_bounds(const geom::IntRect &region, const Map &map) {
  constexpr int samples = 64;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int k = 0; k <= samples; ++k) {
    const double fx = region.x0 + double(region.width()) * k / samples;
    const double fy = region.y0 + double(region.height()) * k / samples;
    for (const auto &[x, y] : {std::array{fx, double(region.y0)},
                               {fx, double(region.y1)},
                               {double(region.x0), fy},
                               {double(region.x1), fy}}) {
      const auto [u, v] = map(x, y);
      if (!std::isfinite(u) || !std::isfinite(v))
        continue;
      x0 = std::min(x0, u), y0 = std::min(y0, v), x1 = std::max(x1, u), y1 = std::max(y1, v);
    }
  }
  constexpr double limit = 2.0e9;
  if (!(x0 > -limit && y0 > -limit && x1 < limit && y1 < limit))
    return std::nullopt;
  return geom::IntRect{std::int32_t(std::floor(x0)) - 1, std::int32_t(std::floor(y0)) - 1,
                       std::int32_t(std::ceil(x1)) + 1, std::int32_t(std::ceil(y1)) + 1};
}

} // namespace algo::detail
