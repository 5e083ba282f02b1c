#include "compose/map.hpp"

#include "parallel_rows.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

float sane_offset(float offset) {
  return std::isfinite(offset) ? std::clamp(offset, -1e9f, 1e9f) : 0.0f;
}

} // namespace

Map Map::shifted(float dx, float dy, float outside) const {
  dx = sane_offset(dx);
  dy = sane_offset(dy);
  const float h_floor = std::floor(dx), v_floor = std::floor(dy);
  const float fx = dx - h_floor, fy = dy - v_floor;
  const auto h = static_cast<std::int64_t>(h_floor), v = static_cast<std::int64_t>(v_floor);
  const auto w = static_cast<std::int64_t>(width), ht = static_cast<std::int64_t>(height);

  Map out{std::vector<float>(values.size()), width, height};
  if (values.size() != width * height)
    return out;
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return (x < 0 || y < 0 || x >= w || y >= ht) ? outside
                                                 : values[static_cast<std::size_t>(y * w + x)];
  };
  detail::for_chunks(height, values.size(), [&](std::size_t begin, std::size_t end) {
    for (auto r = static_cast<std::int64_t>(begin); r < static_cast<std::int64_t>(end); ++r) {
      for (std::int64_t c = 0; c < w; ++c) {
        const float near_row = at(c - h - 1, r - v) * fx + at(c - h, r - v) * (1 - fx);
        const float far_row = at(c - h - 1, r - v - 1) * fx + at(c - h, r - v - 1) * (1 - fx);
        out.values[static_cast<std::size_t>(r * w + c)] = near_row * (1 - fy) + far_row * fy;
      }
    }
  });
  return out;
}

} // namespace compose
