#include "compose/contour.hpp"

#include "compose/curve_lut.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

constexpr float kSameInput = 0.000001f;

struct Knot {
  doc::CurvePoint point;
  bool corner;
};

Lut spline_table(std::span<const doc::CurvePoint> points) { return curve_lut(points); }

} // namespace

std::optional<Lut> contour_lut(std::span<const doc::CurvePoint> points,
                               const std::vector<bool> &corners) {
  std::vector<Knot> knots;
  knots.reserve(points.size());
  bool any_corner = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool corner = i < corners.size() && corners[i];
    any_corner = any_corner || corner;
    knots.push_back({points[i], corner});
  }
  if (!any_corner)
    return spline_table(points);

  std::stable_sort(knots.begin(), knots.end(),
                   [](const Knot &a, const Knot &b) { return a.point.input < b.point.input; });
  std::vector<Knot> kept;
  for (const Knot &k : knots)
    if (kept.empty() || !(std::abs(k.point.input - kept.back().point.input) <= kSameInput))
      kept.push_back(k);
  std::vector<doc::CurvePoint> sorted;
  for (const Knot &k : kept)
    sorted.push_back(k.point);
  if (kept.size() <= 1)
    return spline_table(points);

  // Runs share their corner points; each later run overwrites the table from its first input on.
  Lut table;
  std::size_t start = 0;
  while (start + 1 < kept.size()) {
    std::size_t end = start + 1;
    while (end + 1 < kept.size() && !kept[end].corner)
      ++end;
    const std::span<const doc::CurvePoint> run(sorted.data() + start, end - start + 1);
    if (table.empty()) {
      table = spline_table(run);
    } else {
      const Lut piece = spline_table(run);
      const float s = run.front().input;
      for (std::size_t i = 0; i < kLutSize; ++i)
        if (static_cast<float>(i) / static_cast<float>(kLutSize - 1) >= s)
          table[i] = piece[i];
    }
    start = end;
  }
  return table;
}

std::optional<Lut> contour_table(const doc::Contour &contour) {
  if (const auto *custom = std::get_if<doc::CustomContour>(&contour))
    return contour_lut(custom->points, custom->corners);
  return std::nullopt;
}

Map apply_contour(Map map, const doc::Contour &contour) {
  return apply_lut(std::move(map), contour_table(contour));
}

std::optional<Lut> glow_contour_lut(const doc::Contour &contour, float range) {
  std::optional<Lut> base = contour_table(contour);
  if (!std::isfinite(range))
    return base;
  const float r = std::max(range, 0.01f);
  if (r >= 0.999f)
    return base;
  Lut table(kLutSize);
  for (std::size_t i = 0; i < kLutSize; ++i) {
    const float t = std::min(static_cast<float>(i) / static_cast<float>(kLutSize - 1) / r, 1.0f);
    table[i] = base ? lut_lookup(*base, t) : t;
  }
  return table;
}

std::optional<Lut> satin_contour_lut(const doc::Contour &contour) {
  const std::optional<Lut> base = contour_table(contour);
  if (!base || base->empty())
    return std::nullopt;
  const std::size_t n = base->size();
  Lut table(n);
  for (std::size_t i = 0; i < n; ++i)
    table[i] = std::abs((*base)[n - 1 - i] - (*base)[n - 1]);
  return table;
}

} // namespace compose
