/*
 * Turns Lab samples into selection coverage from 0 to 1 by how far each lies outside a colour box,
 * optionally fading it with distance from chosen points. Rows are handled in parallel and each
 * pixel writes only its own output element.
 */
#include "algo/color_range.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

float outside(float v, float lo, float hi) noexcept { return std::max({0.0f, lo - v, v - hi}); }

// Shifts the distance by half a step: with hi = 10, 10.2 gives 0.7, while with lo = 10, 9.7 still
// gives 0.
float half_step_outside(float v, float lo, float hi) noexcept {
  if (v > hi)
    return v - hi + 0.5f;
  if (v < lo)
    return std::max(0.0f, lo - v - 0.5f);
  return 0.0f;
}

// Two parabolas that meet at d = 0.5 with the value 0.5, giving a smooth fall from 1 to 0.
float falloff(float d) noexcept {
  if (d <= 0.5f)
    return 1 - 2 * d * d;
  if (d < 1)
    return 2 * (1 - d) * (1 - d);
  return 0;
}

float coverage_of(const LabSample &s, const ColorRangeBox &box, float fuzziness, bool half_step) {
  const float dl = outside(s.l, box.l_min, box.l_max) * 2.55f;
  float da = outside(s.a, box.a_min, box.a_max);
  float db = outside(s.b, box.b_min, box.b_max);
  // Zero or NaN fuzziness gives a hard selection, decided on the distances without the half step.
  if (!(fuzziness > 0))
    return std::max({dl, da, db}) < 0.5f ? 1.0f : 0.0f;
  if (half_step) {
    da = half_step_outside(s.a, box.a_min, box.a_max);
    db = half_step_outside(s.b, box.b_min, box.b_max);
  }
  // Without the half step, fuzziness 255 and an a distance of 32 give d = 96/256 = 0.375, so
  // falloff is 0.71875 and the coverage 184/255.
  const float d = std::max({dl, 3 * da, 3 * db}) / (fuzziness * 256 / 255);
  return std::min(255.0f, std::max(0.0f, std::floor(falloff(d) * 256))) / 255;
}

// The nearest point decides, falling linearly to 0 at range. An empty point list gives 0 and so
// removes all coverage.
float locality(float x, float y, const LocalizedPoints &points) {
  float best = 0;
  const float range = std::max(points.range, 1.0f);
  for (const auto &[px, py] : points.points) {
    const float dist = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    best = std::max(best, std::min(1.0f, std::max(0.0f, 1 - dist / range)));
  }
  return best;
}

} // namespace

void color_range_rows(std::span<float> output, std::span<const LabSample> samples,
                      std::size_t width, const ColorRangeBox &box, float fuzziness, bool half_step,
                      const std::optional<LocalizedPoints> &localized) {
  if (width == 0)
    return;
  const auto rows = static_cast<std::int64_t>(output.size() / width);
  // Every row is wanted: no cancel check.
  (void)base::parallel_bands(0, rows, 16, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        // Skipped pixels keep whatever the caller had in output.
        if (i >= samples.size() || !(samples[i].weight > 0))
          continue;
        float c = coverage_of(samples[i], box, fuzziness, half_step);
        if (localized && c > 0)
          c *= locality(static_cast<float>(x), static_cast<float>(y), *localized);
        output[i] = c;
      }
  });
}

} // namespace algo
