#include "vector/shape_render.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "raster/region.hpp"
#include "vector/coverage.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

namespace vector {
namespace {

constexpr std::int32_t kTile = 256;

std::int32_t floor_to_tile(std::int32_t v) {
  return static_cast<std::int32_t>(std::floor(v / double(kTile)) * kTile);
}

geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  return r.empty() ? geom::IntRect{} : r;
}

// Calls fn(pixel, coverage, paint sample) for every pixel of the rect with coverage above 0,
// sampling the paint at the pixel's centre.
template <class Fn>
void each_covered(const std::vector<float> &cov, const geom::IntRect &rect, const ShapePaint &paint,
                  std::vector<float> &rgba, Fn fn) {
  const std::int64_t w = rect.width();
  for (std::size_t i = 0; i < cov.size(); ++i) {
    if (!(cov[i] > 0))
      continue;
    const auto x = rect.x0 + static_cast<std::int64_t>(i) % w,
               y = rect.y0 + static_cast<std::int64_t>(i) / w;
    fn(&rgba[4 * i], cov[i], sample_paint(paint, double(x) + 0.5, double(y) + 0.5));
  }
}

void paint_fill(const PaintedEdges &fill, const geom::IntRect &rect, std::vector<float> &rgba) {
  each_covered(fill_edges_to_mask(fill.edges, rect), rect, fill.paint, rgba,
               [](float *px, float c, const Rgba &s) {
                 px[0] = s[0];
                 px[1] = s[1];
                 px[2] = s[2];
                 px[3] = s[3] * c;
               });
}

void paint_stroke(const ShapeRenderPlan &plan, const geom::IntRect &rect,
                  std::vector<float> &rgba) {
  std::vector<float> cov = fill_edges_to_mask(plan.stroke->edges, rect);
  if (plan.stroke_clip) {
    const std::vector<float> clip = fill_edges_to_mask(*plan.stroke_clip, rect);
    for (std::size_t i = 0; i < cov.size(); ++i)
      cov[i] *= plan.stroke_inside ? clip[i] : 1 - clip[i];
  }
  each_covered(cov, rect, plan.stroke->paint, rgba, [&](float *px, float c, const Rgba &s) {
    const float u = c * s[3] * plan.stroke_opacity, a = px[3];
    const float alpha = a * (1 - u) + u;
    if (alpha > 0)
      for (int k = 0; k < 3; ++k)
        px[k] = (u * s[k] + a * (1 - u) * px[k]) / alpha;
    px[3] = alpha;
  });
}

bool patch_has_content(const std::vector<float> &samples, const color::PixelFormat &format,
                       std::size_t channels) {
  if (format.alpha) {
    for (std::size_t i = channels - 1; i < samples.size(); i += channels)
      if (samples[i] > 0)
        return true;
    return false;
  }
  return std::ranges::any_of(samples, [](float v) { return v != 0; }); // NaN != 0 holds
}

} // namespace

std::vector<float> render_shape_rgba(const ShapeRenderPlan &plan, const geom::IntRect &rect) {
  std::vector<float> rgba(static_cast<std::size_t>(4 * rect.width() * rect.height()), 0.0f);
  if (rect.empty())
    return rgba;
  if (plan.fill)
    paint_fill(*plan.fill, rect, rgba);
  if (plan.stroke)
    paint_stroke(plan, rect, rgba);
  return rgba;
}

std::vector<TilePatch> render_stripe(const ShapeRenderPlan &plan, const color::PixelFormat &format,
                                     std::size_t channels, const geom::IntRect &stripe) {
  std::vector<TilePatch> patches;
  if (stripe.empty())
    return patches;
  const std::vector<float> rgba = render_shape_rgba(plan, stripe);
  const auto w = static_cast<std::size_t>(stripe.width()),
             h = static_cast<std::size_t>(stripe.height());
  std::vector<float> samples(w * h * channels, 0.0f);
  std::vector<float> pixel(std::max<std::size_t>(channels, format.samples_per_pixel()));
  for (std::size_t i = 0; i < w * h; ++i) {
    const float *px = &rgba[4 * i];
    if (!(px[3] > 0))
      continue;
    const std::size_t n =
        color::rgb_to_pixel_values_into(format, {px[0], px[1], px[2], px[3]}, pixel.data());
    std::copy_n(pixel.begin(), std::min(n, channels),
                samples.begin() + static_cast<std::ptrdiff_t>(i * channels));
  }
  for (std::int32_t c = floor_to_tile(stripe.x0); c < stripe.x1; c += kTile) {
    TilePatch patch{
        std::max(c, stripe.x0), stripe.y0, std::min(c + kTile, stripe.x1), stripe.y1, {}};
    const auto pw = static_cast<std::size_t>(patch.x1 - patch.x0);
    const auto col = static_cast<std::size_t>(patch.x0 - stripe.x0);
    patch.samples.resize(pw * h * channels);
    for (std::size_t y = 0; y < h; ++y)
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>((y * w + col) * channels),
                  pw * channels,
                  patch.samples.begin() + static_cast<std::ptrdiff_t>(y * pw * channels));
    if (patch_has_content(patch.samples, format, channels))
      patches.push_back(std::move(patch));
  }
  return patches;
}

raster::Surface rasterize_path_to_surface(const doc::ShapeContent &shape,
                                          const color::PixelFormat &format,
                                          const geom::IntRect &clip) {
  const ShapeRenderPlan plan = shape_render_plan(shape, 0.01, clip);
  raster::Surface surface = raster::new_surface(format);
  if (!plan.bounds)
    return surface;
  const geom::IntRect region = intersect(*plan.bounds, clip);
  if (region.empty())
    return surface;

  std::vector<geom::IntRect> stripes;
  for (std::int64_t t = floor_to_tile(region.y0); t < region.y1; t += kTile)
    stripes.push_back({region.x0, static_cast<std::int32_t>(std::max<std::int64_t>(t, region.y0)),
                       region.x1,
                       static_cast<std::int32_t>(std::min<std::int64_t>(t + kTile, region.y1))});
  const std::size_t channels = format.samples_per_pixel();
  const auto batch =
      static_cast<std::size_t>(2 * std::max(1, tbb::this_task_arena::max_concurrency()));
  std::vector<std::vector<TilePatch>> done;
  for (std::size_t first = 0; first < stripes.size(); first += batch) {
    const std::size_t count = std::min(batch, stripes.size() - first);
    done.assign(count, {});
    // No cancel check, so every band runs: the result is always true.
    (void)base::parallel_bands(
        0, static_cast<std::int64_t>(count), 1, [&](std::int64_t b, std::int64_t e) {
          for (std::int64_t k = b; k < e; ++k)
            done[static_cast<std::size_t>(k)] =
                render_stripe(plan, format, channels, stripes[first + static_cast<std::size_t>(k)]);
        });
    // Writing stays on the calling thread, one batch of patches held at a time.
    for (const auto &patches : done)
      for (const TilePatch &p : patches)
        raster::write_rect_f32(surface, {p.x0, p.y0, p.x1, p.y1}, p.samples);
  }
  return surface;
}

} // namespace vector
