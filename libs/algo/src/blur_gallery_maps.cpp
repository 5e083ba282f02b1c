/*
 * Works out how strongly each pixel of a rectangle is to be blurred, and prepares sine and cosine
 * tables for spins. A map covers the row-major pixel indices from first up to end, so a caller can
 * build one map in separate pieces. Each pixel is sampled at its centre, its distance from the
 * focus line or iris becomes a factor from 0 to 1, and that factor times the maximum radius is
 * held between 0 and cap. Iris spots must first become pixel-space shapes, which iris_radius_map
 * does itself through prepare_iris unless it is handed prepared ones.
 */
#include "algo/blur_gallery_maps.hpp"

#include "base/contract.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace algo {
namespace {

constexpr float kDegrees = 0.017453292f;

float smooth(float s) noexcept { return s * s * (3 - 2 * s); }

float iris_radius(const IrisShape &s, float px, float py) noexcept {
  const float dx = px - s.cx, dy = py - s.cy;
  const float u = (dx * s.cos_angle + dy * s.sin_angle) / s.rx;
  const float v = (dy * s.cos_angle - dx * s.sin_angle) / s.ry;
  float g = std::numeric_limits<float>::infinity();
  // Beyond this box g stays infinite, which the clamp below turns into the full radius.
  if (std::fabs(u) < 1 && std::fabs(v) < 1) {
    // An exponent of 2 is a plain ellipse, so one square root replaces three pow calls.
    g = std::fabs(s.exponent - 2) < 0.001f
            ? std::sqrt(u * u + v * v)
            : std::pow(std::pow(std::fabs(u), s.exponent) + std::pow(std::fabs(v), s.exponent),
                       1 / s.exponent);
    if (!std::isfinite(g))
      g = std::numeric_limits<float>::infinity();
  }
  // With feather 0.5, a pixel at g = 0.75 is halfway through the ramp and gets half of max_radius.
  // A feather of 1 or more becomes a hard edge, which avoids dividing by zero.
  const float factor =
      s.feather >= 1 ? (g >= 1 ? 1.0f : 0.0f)
                     : smooth(std::min(1.0f, std::max(0.0f, (g - s.feather) / (1 - s.feather))));
  return s.max_radius * factor;
}

void check_map_args(const geom::IntRect &rect, float cap) {
  base::expects(rect.width() > 0, "radius map: the target rect must have a positive width");
  base::expects(cap >= 0, "radius map: cap must be at least 0");
}

} // namespace

std::vector<float> tilt_shift_radius_map(const geom::IntRect &rect, std::size_t first,
                                         std::size_t end, const FocusLine &l, float cap) {
  check_map_args(rect, cap);
  const auto w = static_cast<std::size_t>(rect.width());
  std::vector<float> out;
  out.reserve(end > first ? end - first : 0);
  for (std::size_t i = first; i < end; ++i) {
    const float x = static_cast<float>(rect.x0 + static_cast<std::int64_t>(i % w)) + 0.5f;
    const float y = static_cast<float>(rect.y0 + static_cast<std::int64_t>(i / w)) + 0.5f;
    // Perpendicular distance to the line: with sin 0 and cos 1 it is just the vertical offset from
    // cy, divided by scale.
    const float dist = std::fabs((x - l.cx) * l.sin_angle + (y - l.cy) * l.cos_angle) / l.scale;
    const float factor =
        l.focus >= l.outer
            ? (dist >= l.outer ? 1.0f : 0.0f)
            : smooth(std::min(1.0f, std::max(0.0f, (dist - l.focus) / (l.outer - l.focus))));
    // A NaN product ends up as 0, because std::max keeps its first argument when the comparison
    // fails.
    out.push_back(std::min(cap, std::max(0.0f, l.max_radius * factor)));
  }
  return out;
}

IrisShape prepare_iris(const IrisSpot &spot, const geom::IntRect &b) {
  const auto width = static_cast<float>(b.width()), height = static_cast<float>(b.height());
  const float shorter = std::min(width, height);
  const float scale = !b.empty() && shorter > 1 ? shorter : 1.0f;
  const float theta = std::isfinite(spot.angle) ? spot.angle * kDegrees : 0.0f;
  // The clamps protect iris_radius: radii stay above zero because it divides by them, and feather
  // stays below 1 so that 1 - feather is not zero. Roundness 0 to 100 maps to an exponent of 2 to
  // 8, so 50 gives 5.
  return {static_cast<float>(b.x0) + width * spot.center_x,
          static_cast<float>(b.y0) + height * spot.center_y,
          std::max(spot.radius_x, 0.001f) * scale,
          std::max(spot.radius_y, 0.001f) * scale,
          std::sin(theta),
          std::cos(theta),
          std::min(100.0f, std::max(0.0f, spot.roundness)) / 100 * 6 + 2,
          std::min(0.999f, std::max(0.0f, spot.feather)),
          std::min(500.0f, std::max(0.0f, spot.blur)) * 0.6f};
}

std::vector<float> iris_radius_map(const geom::IntRect &rect, std::size_t first, std::size_t end,
                                   const Irises &irises, float cap) {
  check_map_args(rect, cap);
  std::vector<IrisShape> shapes;
  if (const auto *prepared = std::get_if<std::vector<IrisShape>>(&irises))
    shapes = *prepared;
  else
    for (const IrisSpot &spot : std::get<RawIrises>(irises).spots)
      shapes.push_back(prepare_iris(spot, std::get<RawIrises>(irises).bounds));
  const auto w = static_cast<std::size_t>(rect.width());
  std::vector<float> out;
  out.reserve(end > first ? end - first : 0);
  for (std::size_t i = first; i < end; ++i) {
    const float x = static_cast<float>(rect.x0 + static_cast<std::int64_t>(i % w)) + 0.5f;
    const float y = static_cast<float>(rect.y0 + static_cast<std::int64_t>(i / w)) + 0.5f;
    // The smallest radius wins, so a pixel that is sharp in one iris stays sharp where others
    // overlap it. With no shapes the start value remains and a finite cap applies everywhere.
    float h = std::numeric_limits<float>::max();
    for (const IrisShape &s : shapes) {
      const float r = iris_radius(s, x, y);
      // False only for NaN, so a shape that yields no usable radius is passed over.
      if (r == r)
        h = std::min(h, r);
    }
    out.push_back(std::min(cap, std::max(0.0f, h)));
  }
  return out;
}

std::optional<std::vector<SpinAngleTable>>
spin_angle_tables(const std::vector<float> &blur_angles) {
  if (blur_angles.size() > 120)
    return std::nullopt;
  try {
    std::vector<SpinAngleTable> tables;
    for (const float angle : blur_angles) {
      const float theta = std::min(360.0f, std::max(0.0f, angle)) * kDegrees;
      SpinAngleTable t;
      // The sum of 2 to 64, as the table holds n entries for each n. The entries for n start at
      // n(n - 1)/2 - 1, so those for 3 start at index 2.
      t.reserve(2079);
      for (int n = 2; n <= 64; ++n)
        for (int k = 0; k < n; ++k) {
          // Spreads n angles evenly from -theta/2 to theta/2: for 90 degrees and n = 3 they are
          // -45, 0 and 45.
          const float a = (static_cast<float>(k) / static_cast<float>(n - 1) - 0.5f) * theta;
          t.push_back({std::sin(a), std::cos(a)});
        }
      tables.push_back(std::move(t));
    }
    return tables;
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
}

} // namespace algo
