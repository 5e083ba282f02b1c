#include "compose/smart_filter_mask.hpp"

#include "doc/mask_coverage.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <functional>
#include <vector>

namespace compose {
namespace {

constexpr float kThreshold = 1.0f / 1024;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// One pixel of `cpp` samples: unfiltered, second surface, output, mask value.
using PixelRule = std::function<void(const float *, const float *, float *, float)>;

raster::Surface masked_frame(const raster::Surface &unfiltered, const raster::Surface &second,
                             const doc::Mask &mask,
                             const std::function<PixelRule(std::size_t, bool)> &rule_for) {
  const geom::IntRect a = raster::content_bounds(unfiltered);
  const geom::IntRect b = raster::content_bounds(second);
  geom::IntRect region = a.empty() ? b : (b.empty() ? a : geom::int_rect_union(a, b));
  raster::Surface result = second;
  if (region.empty() || !(unfiltered.format == second.format))
    return result;
  const std::size_t cpp = unfiltered.format.samples_per_pixel();
  const std::vector<float> u = raster::read_rect_f32(unfiltered, region);
  const std::vector<float> s = raster::read_rect_f32(second, region);
  std::vector<float> m;
  doc::mask_coverage(mask, region, m);
  std::vector<float> out(u.size(), 0.0f);
  const std::size_t n = std::min(u.size() / cpp, s.size() / cpp);
  const PixelRule rule = rule_for(cpp, unfiltered.format.alpha);
  for (std::size_t i = 0; i < n; ++i)
    rule(&u[i * cpp], &s[i * cpp], &out[i * cpp], clamp01(i < m.size() ? m[i] : 1.0f));
  raster::write_rect_f32(result, region, out);
  raster::prune_default_tiles(result);
  return result;
}

} // namespace

raster::Surface apply_filter_mask(const raster::Surface &unfiltered,
                                  const raster::Surface &filtered, const doc::Mask &mask) {
  return masked_frame(unfiltered, filtered, mask, [](std::size_t cpp, bool alpha) -> PixelRule {
    if (!alpha || cpp == 1)
      return [cpp](const float *u, const float *f, float *o, float m) {
        for (std::size_t k = 0; k < cpp; ++k)
          o[k] = u[k] + (f[k] - u[k]) * m;
      };
    return [cpp](const float *u, const float *f, float *o, float m) {
      const std::size_t ai = cpp - 1;
      const float a = u[ai] + (f[ai] - u[ai]) * m;
      o[ai] = a;
      for (std::size_t k = 0; k < ai; ++k)
        o[k] = a > 0 ? clamp01(((f[k] * f[ai] - u[k] * u[ai]) * m + u[k] * u[ai]) / a) : 0.0f;
    };
  });
}

raster::Surface remove_filter_mask(const raster::Surface &unfiltered, const raster::Surface &masked,
                                   const doc::Mask &mask) {
  return masked_frame(unfiltered, masked, mask, [](std::size_t cpp, bool alpha) -> PixelRule {
    if (!alpha)
      return [cpp](const float *u, const float *r, float *o, float m) {
        for (std::size_t k = 0; k < cpp; ++k)
          o[k] = m < kThreshold ? u[k] : clamp01(u[k] + (r[k] - u[k]) / m);
      };
    if (cpp == 1)
      return [](const float *u, const float *r, float *o, float m) {
        if (m < kThreshold) {
          o[0] = u[0] > 0 ? u[0] : 0.0f;
          return;
        }
        const float v = clamp01(u[0] + (r[0] - u[0]) / m);
        o[0] = v > 0 ? v : 0.0f;
      };
    return [cpp](const float *u, const float *r, float *o, float m) {
      const std::size_t ai = cpp - 1;
      if (m < kThreshold) {
        if (u[ai] > 0)
          std::copy_n(u, cpp, o);
        return;
      }
      const float a = clamp01(u[ai] + (r[ai] - u[ai]) / m);
      if (!(a > 0))
        return;
      o[ai] = a;
      for (std::size_t k = 0; k < ai; ++k)
        o[k] = clamp01(((r[k] * r[ai] - u[k] * u[ai]) / m + u[k] * u[ai]) / a);
    };
  });
}

} // namespace compose
