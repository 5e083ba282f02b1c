#include "compose/cmyk_plan.hpp"

#include "compose/adjust.hpp"
#include "compose/point_adjust.hpp"
#include "lab_composite_steps.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

using detail::enabled_mask;
using detail::step_coverage;
using detail::step_opacity;

// The adjustment's step, or false when the kind has no ink form.
bool adjustment_step(const doc::Adjustment &a, std::uint8_t sample, NativeCmykStep &step) {
  using Kind = NativeCmykStep::Kind;
  if (const auto *bc = std::get_if<doc::BrightnessContrast>(&a)) {
    const ToneLut t = brightness_contrast_lut(bc->brightness, bc->contrast, bc->legacy);
    step.kind = Kind::ToneTables;
    step.tables = {t, t, t, t};
    return true;
  }
  const auto *lv = std::get_if<doc::Levels>(&a);
  const auto *cv = std::get_if<doc::Curves>(&a);
  if (lv || cv) {
    if ((lv ? lv->space : cv->space) != doc::AdjustmentSpace::Cmyk)
      return false;
    step.kind = Kind::ToneTables;
    step.tables = tone_lut_set(a, sample);
    return true;
  }
  if (const auto *hs = std::get_if<doc::HueSaturation>(&a); hs && hs->colorize)
    return false;
  step.adjustment = &a;
  if (std::holds_alternative<doc::HueSaturation>(a) ||
      std::holds_alternative<doc::ColorBalance>(a)) {
    step.kind = Kind::InvertedCmy;
    return true;
  }
  if (std::holds_alternative<doc::Invert>(a) || std::holds_alternative<doc::Posterize>(a) ||
      std::holds_alternative<doc::Threshold>(a)) {
    step.kind = Kind::NativeInk;
    return true;
  }
  return false;
}

bool meets(const geom::IntRect &a, const geom::IntRect &b) {
  return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

void pixels_step(const NativeCmykStep &step, const geom::IntRect &rect, std::size_t n,
                 std::vector<float> &out, NativeScratch &scratch) {
  const raster::Surface &surface = *step.surface;
  if (!meets(raster::content_bounds(surface), rect)) {
    const auto def = raster::default_pixel_f32(surface);
    if (std::all_of(def.begin(), def.end(), [](float v) { return v == 0; }))
      return;
  }
  raster::read_rect_f32_reuse(surface, rect, scratch.source);
  const auto &coverage = step_coverage(step.mask, rect, n, scratch);
  const std::size_t stride = surface.format.samples_per_pixel();
  const bool has_alpha = surface.format.alpha;
  for (std::size_t i = 0; i < n; ++i) {
    const float *src = scratch.source.data() + i * stride;
    const float a = step.opacity * (has_alpha ? src[4] : 1.0f);
    const float v = std::clamp(coverage[i], 0.0f, 1.0f) * a;
    if (!(v > 0))
      continue;
    float *dst = out.data() + 5 * i;
    const float w = (1 - v) * dst[4];
    const float total = v + w;
    for (std::size_t c = 0; c < 4; ++c)
      dst[c] = v >= 1 ? src[c] : (dst[c] * w + src[c] * v) / total;
    dst[4] = total;
  }
}

void adjustment_run(const NativeCmykStep &step, std::uint8_t sample, std::vector<float> &inks) {
  const std::size_t n = inks.size() / 4;
  switch (step.kind) {
  case NativeCmykStep::Kind::ToneTables:
    for (std::size_t i = 0; i < 4 * n; ++i)
      inks[i] = 1 - lut_lookup(step.tables[i % 4], 1 - inks[i]);
    return;
  case NativeCmykStep::Kind::InvertedCmy:
    adjust_via_inverted_cmy(*step.adjustment, inks);
    return;
  case NativeCmykStep::Kind::NativeInk:
    for (std::size_t i = 0; i < n; ++i)
      adjust_channels_native(*step.adjustment, kModeCmyk, sample, inks.data() + 4 * i, 4);
    return;
  case NativeCmykStep::Kind::Pixels:
    return;
  }
}

void adjustment_step_run(const NativeCmykStep &step, std::uint8_t sample, const geom::IntRect &rect,
                         std::size_t n, std::vector<float> &out, NativeScratch &scratch) {
  const auto &coverage = step_coverage(step.mask, rect, n, scratch);
  scratch.run.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i)
    std::copy_n(out.data() + 5 * i, 4, scratch.run.data() + 4 * i);
  adjustment_run(step, sample, scratch.run);
  for (std::size_t i = 0; i < n; ++i) {
    float *px = out.data() + 5 * i;
    if (!(px[4] > 0))
      continue;
    const float f = std::clamp(coverage[i], 0.0f, 1.0f) * step.opacity;
    if (!(f > 0))
      continue;
    for (std::size_t c = 0; c < 4; ++c)
      px[c] += (scratch.run[4 * i + c] - px[c]) * f;
  }
}

} // namespace

bool collect_native_cmyk_steps(const std::vector<doc::Layer> &layers, std::uint8_t sample,
                               bool allow_adjustments, std::vector<NativeCmykStep> &steps,
                               int depth) {
  if (depth > detail::kNativeMaxDepth)
    return false;
  for (const doc::Layer &layer : layers) {
    if (!layer.visible)
      continue;
    NativeCmykStep step;
    step.opacity = step_opacity(layer);
    step.mask = enabled_mask(layer);
    if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content)) {
      if (!layer_is_plain(layer) || raster->surface.format.mode != color::ColorMode::Cmyk)
        return false;
      step.surface = &raster->surface;
      steps.push_back(std::move(step));
    } else if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
      if (!group_is_mergeable(layer))
        return false;
      const bool pass = layer.blend == doc::BlendMode::PassThrough;
      if (!pass && layer.blend != doc::BlendMode::Normal)
        return false;
      if (!collect_native_cmyk_steps(group->children, sample, pass && allow_adjustments, steps,
                                     depth + 1))
        return false;
    } else if (const auto *adj = std::get_if<doc::AdjustmentContent>(&layer.content)) {
      if (!allow_adjustments || !layer_is_plain(layer) ||
          !adjustment_step(adj->adjustment, sample, step))
        return false;
      steps.push_back(std::move(step));
    } else {
      return false;
    }
  }
  return true;
}

void composite_native_cmyk(const std::vector<NativeCmykStep> &steps, std::uint8_t sample,
                           const geom::IntRect &rect, std::vector<float> &out,
                           NativeScratch &scratch) {
  const std::size_t n = detail::rect_pixels(rect);
  out.assign(n * 5, 0.0f);
  if (n == 0)
    return;
  for (const NativeCmykStep &step : steps) {
    if (!(step.opacity > 0))
      continue;
    if (step.kind == NativeCmykStep::Kind::Pixels)
      pixels_step(step, rect, n, out, scratch);
    else
      adjustment_step_run(step, sample, rect, n, out, scratch);
  }
}

} // namespace compose
