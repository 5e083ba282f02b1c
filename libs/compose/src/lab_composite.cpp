#include "compose/lab_composite.hpp"

#include "compose/adjust.hpp"
#include "compose/point_adjust.hpp"
#include "compose/tone_table.hpp"
#include "lab_composite_steps.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

using detail::enabled_mask;
using detail::step_coverage;
using detail::step_opacity;

constexpr float kNeutral = 128.0f / 255;

std::uint8_t sample_byte(color::SampleFormat s) { return static_cast<std::uint8_t>(s); }

bool blending_at_defaults(const doc::Layer &layer) {
  const bool effects_on =
      layer.effects.enabled && std::any_of(layer.effects.items.begin(), layer.effects.items.end(),
                                           [](const auto &e) { return doc::effect_enabled(e); });
  const bool blend_if_default =
      std::all_of(layer.blend_if.ranges.begin(), layer.blend_if.ranges.end(),
                  [](const auto &r) { return r == doc::BlendIfChannel{}; });
  return !effects_on && layer.excluded_channels == 0 && blend_if_default &&
         layer.advanced == doc::AdvancedBlending{};
}

LabOperation brightness_contrast_lab(const doc::BrightnessContrast &a) {
  if (a.legacy)
    return [a](float *lab) {
      lab[0] =
          std::clamp(legacy_contrast_value(lab[0], a.brightness, a.contrast, kNeutral), 0.0f, 1.0f);
    };
  return [a](float *lab) {
    lab[0] = contrast_curve_value(brightness_curve_value(lab[0], a.brightness), a.contrast);
  };
}

LabOperation table_lab(const ToneLutSet &tables) {
  return [tables](float *lab) {
    for (std::size_t c = 0; c < 3; ++c)
      lab[c] = lut_lookup(tables[c], lab[c]);
  };
}

// A surface step adds nothing over the rect: no painted tile there and a transparent default.
bool surface_misses(const raster::Surface &surface, const geom::IntRect &rect) {
  const geom::IntRect tiles = raster::tile_bounds(surface);
  const bool meets = !tiles.empty() && tiles.x0 < rect.x1 && rect.x0 < tiles.x1 &&
                     tiles.y0 < rect.y1 && rect.y0 < tiles.y1;
  if (meets || !surface.format.alpha)
    return false;
  const std::vector<float> def = raster::default_pixel_f32(surface);
  return !(def[surface.format.alpha_index()] > 0);
}

void composite_pixels_step(const NativeLabStep &step, const geom::IntRect &rect, std::size_t n,
                           std::vector<float> &out, NativeScratch &scratch) {
  const raster::Surface &surface = *step.surface;
  if (surface_misses(surface, rect))
    return;
  const auto &coverage = step_coverage(step.mask, rect, n, scratch);
  raster::read_rect_f32_reuse(surface, rect, scratch.source);
  const std::size_t stride = surface.format.samples_per_pixel();
  const bool has_alpha = surface.format.alpha;
  for (std::size_t i = 0; i < n; ++i) {
    const float *src = scratch.source.data() + i * stride;
    const float s = has_alpha ? src[3] * step.opacity : step.opacity;
    const float m = std::clamp(coverage[i], 0.0f, 1.0f) * s;
    if (!(m > 0))
      continue;
    float *dst = out.data() + 4 * i;
    const float rest = (1 - m) * dst[3];
    const float a = m + rest;
    for (std::size_t c = 0; c < 3; ++c)
      dst[c] = m >= 1 ? src[c] : (dst[c] * rest + src[c] * m) / a;
    dst[3] = a;
  }
}

void composite_adjustment_step(const NativeLabStep &step, const geom::IntRect &rect, std::size_t n,
                               std::vector<float> &out, NativeScratch &scratch) {
  const auto &coverage = step_coverage(step.mask, rect, n, scratch);
  for (std::size_t i = 0; i < n; ++i) {
    float *px = out.data() + 4 * i;
    if (!(px[3] > 0))
      continue;
    const float o = std::clamp(coverage[i], 0.0f, 1.0f) * step.opacity;
    if (!(o > 0))
      continue;
    float r[3] = {px[0], px[1], px[2]};
    step.operation(r);
    for (std::size_t c = 0; c < 3; ++c)
      px[c] += (r[c] - px[c]) * o;
  }
}

std::optional<std::vector<NativeLabStep>> lab_plan(const doc::Document &document) {
  if (document.mode != color::ColorMode::Lab)
    return std::nullopt;
  std::vector<NativeLabStep> plan;
  if (!plan_native_lab(document.layers, document.depth, true, plan, 0))
    return std::nullopt;
  return plan;
}

} // namespace

bool group_is_mergeable(const doc::Layer &group) {
  const auto *g = std::get_if<doc::GroupContent>(&group.content);
  return g && !enabled_mask(group) && step_opacity(group) >= 1 && !g->artboard && !group.clipped &&
         !(group.vector_mask && group.vector_mask->enabled) && blending_at_defaults(group);
}

bool layer_is_plain(const doc::Layer &layer) {
  if (layer.blend != doc::BlendMode::Normal || layer.clipped)
    return false;
  if (layer.mask && layer.mask->enabled && std::isfinite(layer.mask->feather) &&
      layer.mask->feather > 0)
    return false;
  if (layer.vector_mask && layer.vector_mask->enabled)
    return false;
  return blending_at_defaults(layer) && !layer.video;
}

std::int64_t flatten_band_rows(std::int64_t width) noexcept {
  constexpr std::int64_t BAND_PIXELS = 8388608;
  if (width > BAND_PIXELS)
    return 256;
  return (BAND_PIXELS / std::max<std::int64_t>(width, 1) + 255) / 256 * 256;
}

std::optional<LabOperation> native_lab_adjustment(const doc::Adjustment &adjustment,
                                                  color::SampleFormat sample) {
  if (const auto *bc = std::get_if<doc::BrightnessContrast>(&adjustment))
    return brightness_contrast_lab(*bc);
  const auto *lv = std::get_if<doc::Levels>(&adjustment);
  const auto *cv = std::get_if<doc::Curves>(&adjustment);
  if (lv || cv) {
    const auto space = lv ? lv->space : cv->space;
    if (space != doc::AdjustmentSpace::Lab)
      return std::nullopt;
    return table_lab(tone_lut_set(adjustment, sample_byte(sample)));
  }
  if (std::holds_alternative<doc::Invert>(adjustment) ||
      std::holds_alternative<doc::Posterize>(adjustment)) {
    const std::uint8_t s = sample_byte(sample);
    return [adjustment, s](float *lab) { adjust_channels_native(adjustment, kModeLab, s, lab, 3); };
  }
  if (const auto *t = std::get_if<doc::Threshold>(&adjustment)) {
    const float level = std::round(std::isfinite(t->level) ? t->level * 255 : 0.0f);
    return [level](float *lab) {
      lab[0] = std::round(std::clamp(lab[0], 0.0f, 1.0f) * 255) >= level ? 1.0f : 0.0f;
      lab[1] = lab[2] = kNeutral;
    };
  }
  return std::nullopt;
}

bool plan_native_lab(const std::vector<doc::Layer> &layers, color::SampleFormat sample,
                     bool allow_adjustments, std::vector<NativeLabStep> &plan, int depth) {
  if (depth > detail::kNativeMaxDepth)
    return false;
  for (const doc::Layer &layer : layers) {
    if (!layer.visible)
      continue;
    const float opacity = step_opacity(layer);
    const doc::Mask *mask = enabled_mask(layer);
    if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content)) {
      if (!layer_is_plain(layer) || raster->surface.format.mode != color::ColorMode::Lab)
        return false;
      plan.push_back({NativeLabStep::Kind::Pixels, opacity, mask, &raster->surface, {}});
    } else if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
      if (!group_is_mergeable(layer))
        return false;
      if (layer.blend == doc::BlendMode::PassThrough) {
        if (!plan_native_lab(group->children, sample, allow_adjustments, plan, depth + 1))
          return false;
      } else if (layer.blend == doc::BlendMode::Normal) {
        if (!plan_native_lab(group->children, sample, false, plan, depth + 1))
          return false;
      } else {
        return false;
      }
    } else if (const auto *adj = std::get_if<doc::AdjustmentContent>(&layer.content)) {
      if (!allow_adjustments || !layer_is_plain(layer))
        return false;
      auto op = native_lab_adjustment(adj->adjustment, sample);
      if (!op)
        return false;
      plan.push_back({NativeLabStep::Kind::Adjustment, opacity, mask, nullptr, std::move(*op)});
    } else {
      return false;
    }
  }
  return true;
}

void composite_native_lab(const std::vector<NativeLabStep> &steps, const geom::IntRect &rect,
                          std::vector<float> &out, NativeScratch &scratch) {
  const std::size_t n = detail::rect_pixels(rect);
  out.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    out[4 * i] = 0;
    out[4 * i + 1] = out[4 * i + 2] = kNeutral;
    out[4 * i + 3] = 0;
  }
  if (n == 0)
    return;
  for (const NativeLabStep &step : steps) {
    if (!(step.opacity > 0))
      continue;
    if (step.kind == NativeLabStep::Kind::Pixels)
      composite_pixels_step(step, rect, n, out, scratch);
    else
      composite_adjustment_step(step, rect, n, out, scratch);
  }
}

std::optional<RgbaImage> render_native_lab(const doc::Document &document, const geom::IntRect &rect,
                                           std::int64_t rows_per_chunk) {
  const auto plan = lab_plan(document);
  if (!plan || std::none_of(plan->begin(), plan->end(), [](const auto &s) {
        return s.kind == NativeLabStep::Kind::Adjustment;
      }))
    return std::nullopt;
  RgbaImage image = new_rgba_image(rect);
  if (image.pixels.empty())
    return image;
  const std::size_t w = image.width();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(rect.y0, rect.y1, std::max<std::int64_t>(rows_per_chunk, 1),
                             [&](std::int64_t y0, std::int64_t y1) {
                               NativeScratch scratch;
                               std::vector<float> lab;
                               const geom::IntRect band{rect.x0, static_cast<std::int32_t>(y0),
                                                        rect.x1, static_cast<std::int32_t>(y1)};
                               composite_native_lab(*plan, band, lab, scratch);
                               const std::size_t first = static_cast<std::size_t>(y0 - rect.y0) * w;
                               for (std::size_t i = 0; i < lab.size() / 4; ++i) {
                                 const float *v = lab.data() + 4 * i;
                                 if (!(v[3] > 0))
                                   continue;
                                 const color::Rgb rgb = color::lab_to_rgb(
                                     v[0] * 100, v[1] * 255 - 128, v[2] * 255 - 128);
                                 image.pixels[first + i] = {rgb[0], rgb[1], rgb[2], v[3]};
                               }
                             });
  return image;
}

std::optional<raster::Surface> flatten_native_lab(const doc::Document &document,
                                                  const geom::IntRect &rect,
                                                  const color::PixelFormat &format,
                                                  bool opaque_white) {
  if (format.mode != color::ColorMode::Lab)
    return std::nullopt;
  const auto plan = lab_plan(document);
  if (!plan)
    return std::nullopt;
  raster::Surface surface = raster::new_surface(format);
  if (rect.empty())
    return surface;
  const std::vector<float> def = raster::default_pixel_f32(surface);
  const std::size_t stride = format.samples_per_pixel();
  const std::int64_t rows = flatten_band_rows(rect.width());
  NativeScratch scratch;
  std::vector<float> lab, pixels;
  for (std::int64_t y = rect.y0; y < rect.y1; y += rows) {
    const geom::IntRect band{rect.x0, static_cast<std::int32_t>(y), rect.x1,
                             static_cast<std::int32_t>(std::min<std::int64_t>(y + rows, rect.y1))};
    composite_native_lab(*plan, band, lab, scratch);
    const std::size_t n = lab.size() / 4;
    pixels.assign(n * stride, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const float *v = lab.data() + 4 * i;
      float *dst = pixels.data() + i * stride;
      const float a = v[3];
      if (opaque_white) {
        dst[0] = v[0] * a + (1 - a);
        dst[1] = v[1] * a + (1 - a) * kNeutral;
        dst[2] = v[2] * a + (1 - a) * kNeutral;
        if (format.alpha)
          dst[3] = 1;
      } else if (!(a > 0)) {
        std::copy(def.begin(), def.end(), dst);
      } else {
        std::copy(v, v + 3, dst);
        if (format.alpha)
          dst[3] = a;
      }
    }
    raster::write_rect_f32(surface, band, pixels);
  }
  raster::prune_default_tiles(surface);
  return surface;
}

} // namespace compose
