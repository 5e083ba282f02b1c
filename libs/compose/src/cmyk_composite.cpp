#include "compose/cmyk_composite.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"
#include "raster/region.hpp"

#include <algorithm>

namespace compose {

namespace {

bool has_adjustment(const NativeCmykPlan &plan) {
  return std::any_of(plan.steps.begin(), plan.steps.end(),
                     [](const auto &s) { return s.kind != NativeCmykStep::Kind::Pixels; });
}

color::ProfileContextPtr document_context(const doc::Document &document) {
  if (!document.icc_profile)
    return nullptr;
  return color::profile_context_cached(document.icc_profile->icc_bytes);
}

} // namespace

std::optional<NativeCmykPlan> plan_native_cmyk(const doc::Document &document) {
  if (document.mode != color::ColorMode::Cmyk)
    return std::nullopt;
  NativeCmykPlan plan;
  plan.sample = static_cast<std::uint8_t>(document.depth);
  if (!collect_native_cmyk_steps(document.layers, plan.sample, true, plan.steps, 0))
    return std::nullopt;
  return plan;
}

std::optional<RgbaImage> render_native_cmyk(const doc::Document &document,
                                            const geom::IntRect &rect,
                                            std::int64_t rows_per_chunk) {
  const auto plan = plan_native_cmyk(document);
  if (!plan || !has_adjustment(*plan))
    return std::nullopt;
  const color::ProfileContextPtr context = document_context(document);
  RgbaImage image = new_rgba_image(rect);
  if (image.pixels.empty())
    return image;
  const std::size_t w = image.width();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      rect.y0, rect.y1, std::max<std::int64_t>(rows_per_chunk, 1),
      [&](std::int64_t y0, std::int64_t y1) {
        NativeScratch scratch;
        std::vector<float> inks;
        const geom::IntRect band{rect.x0, static_cast<std::int32_t>(y0), rect.x1,
                                 static_cast<std::int32_t>(y1)};
        composite_native_cmyk(plan->steps, plan->sample, band, inks, scratch);
        const std::size_t first = static_cast<std::size_t>(y0 - rect.y0) * w;
        color::with_thread_cmyk_transform(context, [&] {
          for (std::size_t i = 0; i < inks.size() / 5; ++i) {
            const float *v = inks.data() + 5 * i;
            if (!(v[4] > 0))
              continue;
            const color::Rgb rgb = color::cmyk_to_rgb_cached({v[0], v[1], v[2], v[3]});
            image.pixels[first + i] = {rgb[0], rgb[1], rgb[2], v[4]};
          }
        });
      });
  return image;
}

std::optional<raster::Surface> flatten_native_cmyk(const doc::Document &document,
                                                   const geom::IntRect &rect,
                                                   const color::PixelFormat &format,
                                                   bool opaque_white) {
  if (format.mode != color::ColorMode::Cmyk)
    return std::nullopt;
  const auto plan = plan_native_cmyk(document);
  if (!plan)
    return std::nullopt;
  raster::Surface surface = raster::new_surface(format);
  if (rect.empty())
    return surface;
  const std::size_t stride = format.samples_per_pixel();
  const std::int64_t rows = flatten_band_rows(rect.width());
  NativeScratch scratch;
  std::vector<float> inks, pixels;
  for (std::int64_t y = rect.y0; y < rect.y1; y += rows) {
    const geom::IntRect band{rect.x0, static_cast<std::int32_t>(y), rect.x1,
                             static_cast<std::int32_t>(std::min<std::int64_t>(y + rows, rect.y1))};
    composite_native_cmyk(plan->steps, plan->sample, band, inks, scratch);
    const std::size_t n = inks.size() / 5;
    pixels.assign(n * stride, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const float *v = inks.data() + 5 * i;
      float *dst = pixels.data() + i * stride;
      const float cover = opaque_white ? std::min(v[4], 1.0f) : 1.0f;
      for (std::size_t c = 0; c < 4; ++c)
        dst[c] = v[c] * cover;
      if (format.alpha)
        dst[4] = opaque_white ? 1.0f : v[4];
    }
    raster::write_rect_f32(surface, band, pixels);
  }
  raster::prune_default_tiles(surface);
  return surface;
}

} // namespace compose
