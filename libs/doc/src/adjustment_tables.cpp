#include "doc/adjustment_tables.hpp"

#include <algorithm>
#include <cmath>

namespace doc {

std::array<HueRange, 6> default_hue_ranges() {
  std::array<HueRange, 6> ranges{};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const float start = -45.0f + 60.0f * static_cast<float>(i);
    ranges[i].bounds = {start, start + 30, start + 60, start + 90};
  }
  return ranges;
}

namespace {

// Stable by input: equal inputs keep their stored order. (Written as a sort on (input, position)
// because std::stable_sort's temporary buffer is deprecated in some standard libraries.)
void stable_sort_by_input(std::vector<CurvePoint> &points) {
  std::vector<std::pair<CurvePoint, std::size_t>> keyed;
  keyed.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    keyed.emplace_back(points[i], i);
  std::ranges::sort(keyed, [](const auto &a, const auto &b) {
    return a.first.input < b.first.input || (a.first.input == b.first.input && a.second < b.second);
  });
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = keyed[i].first;
}

} // namespace

std::array<float, 256> point_curve_table(std::span<const CurvePoint> points) {
  std::vector<CurvePoint> kept;
  kept.reserve(points.size());
  for (const CurvePoint &p : points)
    if (std::isfinite(p.input) && std::isfinite(p.output))
      kept.push_back(p);

  std::array<float, 256> table{};
  if (kept.size() < 2) {
    for (std::size_t k = 0; k < table.size(); ++k)
      table[k] = std::min(static_cast<float>(k) / 255.0f, 1.0f);
    return table;
  }
  stable_sort_by_input(kept);

  for (std::size_t k = 0; k < table.size(); ++k) {
    const float x = static_cast<float>(k) / 255.0f;
    float y;
    if (x <= kept.front().input) {
      y = kept.front().output;
    } else if (x >= kept.back().input) {
      y = kept.back().output;
    } else {
      const auto j = std::ranges::lower_bound(kept, x, {}, &CurvePoint::input);
      const CurvePoint &b = *j;
      const CurvePoint &a = *(j - 1);
      y = a.input < b.input ? a.output + (x - a.input) * (b.output - a.output) / (b.input - a.input)
                            : b.output;
    }
    table[k] = std::clamp(y, 0.0f, 1.0f);
  }
  return table;
}

std::vector<CurvePoint> pencil_curve_points(std::span<const float> values) {
  std::vector<CurvePoint> points(256);
  float previous = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k < values.size() && std::isfinite(values[k]))
      previous = std::clamp(values[k], 0.0f, 1.0f);
    points[k] = {static_cast<float>(k) / 255.0f, previous};
  }
  return points;
}

namespace {

float wrap_degrees(float v) {
  float r = std::fmod(v, 360.0f);
  if (r < 0)
    r += 360.0f;
  return r;
}

float apply_levels(float v, const LevelsChannel &levels) {
  float t = (v - levels.in_black) / std::max(levels.in_white - levels.in_black, 1e-6f);
  if (levels.gamma != 1.0f)
    t = std::copysign(std::pow(std::fabs(t), 1.0f / std::max(levels.gamma, 0.01f)), t);
  return levels.out_black + t * (levels.out_white - levels.out_black);
}

} // namespace

std::array<float, 4> normalize_hue_range(const std::array<float, 4> &bounds) {
  if (!std::ranges::all_of(bounds, [](float b) { return std::isfinite(b); }))
    return {-45, -15, 15, 45};
  const float b0 = bounds[0];
  float e1 = b0 + wrap_degrees(bounds[1] - b0);
  float e2 = e1 + wrap_degrees(bounds[2] - e1);
  float e3 = e2 + wrap_degrees(bounds[3] - e2);
  // The chain is formed first and limited afterwards, so a clipped bound does not pull the
  // later ones back.
  const float limit = b0 + 359.0f;
  e1 = std::min(e1, limit);
  e2 = std::min(e2, limit);
  e3 = std::min(e3, limit);
  const float m = (e1 + e2) / 2;
  const float s = wrap_degrees(m + 30.0f) - 30.0f - m;
  return {b0 + s, e1 + s, e2 + s, e3 + s};
}

std::vector<float> levels_table(const LevelsChannel &channel, const LevelsChannel &master,
                                std::uint32_t first, std::uint32_t last) {
  std::vector<float> table;
  table.reserve(last > first ? last - first : 0);
  for (std::uint32_t i = first; i < last; ++i) {
    const float v = static_cast<float>(i) / 4095.0f;
    table.push_back(std::clamp(apply_levels(apply_levels(v, channel), master), 0.0f, 1.0f));
  }
  return table;
}

} // namespace doc
