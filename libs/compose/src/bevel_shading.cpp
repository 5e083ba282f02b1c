#include "compose/bevel_shading.hpp"

#include "parallel_rows.hpp"

#include <algorithm>
#include <cmath>

namespace compose::effects {

namespace {

constexpr float kOnBevel = 1e-5f;

float value_at(const Map &map, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || static_cast<std::uint64_t>(x) >= map.width ||
      static_cast<std::uint64_t>(y) >= map.height)
    return 0.0f;
  const std::uint64_t i = static_cast<std::uint64_t>(y) * map.width + static_cast<std::uint64_t>(x);
  return i < map.values.size() ? map.values[i] : 0.0f;
}

float outer_region(const ShadeInput &in, std::int64_t x, std::int64_t y) {
  if (!(value_at(in.shape, x, y) < kFullEps))
    return 0.0f;
  const Map &t = in.test.height_map;
  if (value_at(t, x, y) > kOnBevel)
    return 1.0f;
  if (in.test.neighbours && (value_at(t, x + 1, y) > kOnBevel || value_at(t, x - 1, y) > kOnBevel ||
                             value_at(t, x, y + 1) > kOnBevel || value_at(t, x, y - 1) > kOnBevel))
    return 1.0f;
  return 0.0f;
}

} // namespace

std::pair<Map, Map> shade_into(const ShadeInput &in, const std::optional<Lut> &gloss) {
  const std::uint64_t w = in.shape.width, h = in.shape.height;
  Map highlight{std::vector<float>(w * h, 0.0f), w, h};
  Map shadow{std::vector<float>(w * h, 0.0f), w, h};
  if (in.shape.values.size() != w * h)
    return {std::move(highlight), std::move(shadow)};
  const float lit_range = std::max(1.0f - in.sin_altitude, 0.001f);
  const float dark_range = std::max(in.sin_altitude, 0.001f);
  detail::for_chunks(h, w * h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t yy = begin; yy < end; ++yy) {
      const auto y = static_cast<std::int64_t>(yy);
      for (std::int64_t x = 0; x < static_cast<std::int64_t>(w); ++x) {
        const Map &hm = in.height_map;
        const float gx = (value_at(hm, x + 1, y) - value_at(hm, x - 1, y)) * 0.5f * in.depth;
        const float gy = (value_at(hm, x, y + 1) - value_at(hm, x, y - 1)) * 0.5f * in.depth;
        const float s = (-gx * in.light[0] - gy * in.light[1] + in.light[2]) /
                        std::sqrt(gx * gx + gy * gy + 1.0f);
        const float k = s - in.sin_altitude;
        const std::size_t i = yy * w + static_cast<std::size_t>(x);
        const float r = in.outer ? outer_region(in, x, y) : in.shape.values[i];
        if (k > 0.0f)
          highlight.values[i] = r * std::min(k / lit_range, 1.0f);
        else
          shadow.values[i] = r * std::min(std::max(-k / dark_range, 0.0f), 1.0f);
      }
    }
  });
  return {apply_lut(std::move(highlight), gloss), apply_lut(std::move(shadow), gloss)};
}

Map join_inner_outer(const Map &shape, Map inner, Map outer) {
  const std::size_t count =
      std::min({inner.values.size(), outer.values.size(), shape.values.size()});
  detail::for_chunks(inner.height, inner.values.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * inner.width; i < std::min(end * inner.width, count); ++i) {
      const float s = shape.values[i];
      inner.values[i] =
          (1.0f - std::min(s, 1.0f)) * outer.values[i] + (s > INSIDE_EPS ? inner.values[i] : 0.0f);
    }
  });
  return inner;
}

} // namespace compose::effects
