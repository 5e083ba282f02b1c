/*
 * Mixes the finished stroke into the surface, pixel by pixel over the damage rectangle. Each
 * weight is opacity times selection coverage, and the results gather in a separate buffer that is
 * written to the surface in one go. The bands can run in parallel because they share only
 * read-only input and fill separate rows of that buffer.
 */
#include "paint_cmds/dab_stroke_blend.hpp"

#include "base/parallel.hpp"
#include "raster/region.hpp"

#include <vector>

namespace engine {
namespace {

constexpr float kTinyAlpha = 1e-6f;
constexpr std::int64_t kRowsPerBand = 32;

void mix_pixel(const float *old, const float *stroke, float *out, std::size_t n, bool alpha,
               bool lock_alpha, float w) {
  const std::size_t colours = alpha ? n - 1 : n;
  if (!alpha || lock_alpha) {
    for (std::size_t k = 0; k < colours; ++k)
      out[k] = old[k] + (stroke[k] - old[k]) * w;
    if (alpha)
      out[colours] = old[colours];
    return;
  }
  // Example: old colour 0.2 at alpha 0, stroke colour 0.8 at alpha 1, weight 0.5. Alpha becomes
  // 0.5 and the colour (0 + 0.8 * 0.5) / 0.5 = 0.8, so the hidden 0.2 does not bleed in. Near zero
  // alpha the division would blow up, hence the plain mix there.
  const float a0 = old[colours], a1 = stroke[colours];
  const float a = a0 + (a1 - a0) * w;
  out[colours] = a;
  for (std::size_t k = 0; k < colours; ++k)
    out[k] = a < kTinyAlpha ? old[k] + (stroke[k] - old[k]) * w
                            : (old[k] * a0 + (stroke[k] * a1 - old[k] * a0) * w) / a;
}

} // namespace

void blend_dab_stroke(raster::Surface &surface, const DabStrokeRegion &region,
                      const DabStrokeBlend &blend) {
  const geom::IntRect &d = blend.damage;
  const std::size_t n = surface.format.samples_per_pixel();
  const bool alpha = surface.format.alpha;
  std::vector<float> coverage;
  std::size_t coverage_step = 0;
  if (blend.selection) {
    coverage = raster::read_rect_f32(*blend.selection, d);
    // The selection may store several samples per pixel; the step skips to the first one of each.
    coverage_step = blend.selection->format.samples_per_pixel();
  }
  std::vector<float> out(std::size_t(d.width()) * std::size_t(d.height()) * n);
  const auto rows = [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y)
      for (std::int32_t x = d.x0; x < d.x1; ++x) {
        const std::size_t at =
            std::size_t(y - d.y0) * std::size_t(d.width()) + std::size_t(x - d.x0);
        // Two index bases are in use: coverage and output start at the damage corner, before and
        // working at the corner of the larger region.
        const std::size_t src =
            (std::size_t(y - region.rect.y0) * std::size_t(region.rect.width()) +
             std::size_t(x - region.rect.x0)) *
            n;
        const float w = blend.opacity * (blend.selection ? coverage[at * coverage_step] : 1.0f);
        mix_pixel(&region.before[src], &region.working[src], &out[at * n], n, alpha,
                  blend.preserve_transparency, w);
      }
  };
  (void)base::parallel_bands(d.y0, d.y1, kRowsPerBand, rows);
  raster::write_rect_f32(surface, d, out);
}

} // namespace engine
