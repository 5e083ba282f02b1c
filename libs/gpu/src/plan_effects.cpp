#include "plan_effects.hpp"

#include "gpu/plan_blocks.hpp"
#include "gpu/rect_ops.hpp"

#include "color/mode_conversion.hpp"
#include "compose/effects_cache.hpp"
#include "compose/fx_maps.hpp"
#include "compose/gradient_geometry.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/pattern_sample.hpp"
#include "compose/text_gamma.hpp"
#include "doc/effects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gpu::plan {
namespace {

using color::BlendMode;

constexpr std::uint64_t kMaxOverlayPatternPixels = 67'108'864;

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

geom::IntRect grown(const geom::IntRect &r, std::int32_t by) {
  return {saturate(std::int64_t{r.x0} - by), saturate(std::int64_t{r.y0} - by),
          saturate(std::int64_t{r.x1} + by), saturate(std::int64_t{r.y1} + by)};
}

// A layer much larger than the chunk builds its maps over the chunk's neighbourhood only; a
// smaller one over its whole extent, so that its maps serve every chunk.
geom::IntRect effect_region(const PassPlan &plan, const doc::Layer &layer) {
  const std::int32_t margin = compose::effects_margin(layer);
  const geom::IntRect near = grown(plan.chunk, margin);
  const geom::IntRect region = grown(compose::layer_effect_bounds(layer, plan.chunk), margin);
  const auto near_area = static_cast<std::uint64_t>(area(near));
  if (static_cast<std::uint64_t>(area(region)) > near_area + near_area / 4)
    return intersect(region, near);
  return region;
}

// The effect kinds whose passes need no effect maps; the rest wait for the map builder.
bool chain_supported(const doc::Layer &layer) {
  if (std::holds_alternative<doc::ShapeContent>(layer.content) ||
      std::holds_alternative<doc::GroupContent>(layer.content))
    return false;
  return std::ranges::all_of(layer.effects.items, [](const doc::Effect &effect) {
    return !doc::effect_enabled(effect) || std::holds_alternative<doc::ColorOverlay>(effect) ||
           std::holds_alternative<doc::GradientOverlay>(effect) ||
           std::holds_alternative<doc::PatternOverlay>(effect);
  });
}

bool normal_group(BlendMode mode) {
  return mode == BlendMode::PassThrough || mode == BlendMode::Normal || mode == BlendMode::Dissolve;
}

float text_gamma_of(const doc::Layer &layer) {
  return std::holds_alternative<doc::TextContent>(layer.content) ? compose::text_blending_gamma()
                                                                 : 1.0f;
}

void with_text_gamma(PlannedPass &pass, float gamma) {
  pass.p4[3] = gamma;
  if (gamma != 1.0f)
    pass.flags |= F_TEXT_GAMMA;
}

// The effect gradient's stops sampled linearly, without midpoints, as the kernel's table rows.
LutRows effect_gradient_rows(const doc::Gradient &gradient) {
  const compose::effects::DisplayStops stops = compose::effects::display_stops(gradient);
  LutRows rows(4, std::vector<float>(kLutWidth));
  for (std::size_t i = 0; i < kLutWidth; ++i) {
    const auto c = compose::effects::sample_stops(stops, static_cast<float>(i) /
                                                             static_cast<float>(kLutWidth - 1));
    for (std::size_t n = 0; n < 4; ++n)
      rows[n][i] = c[n];
  }
  return rows;
}

struct Chain {
  PassPlan &plan;
  const doc::Layer &layer;
  geom::IntRect work;
  geom::IntRect frame;

  // One effect painted into `into` at full coverage where the layer shape `shape` shows.
  Slot paint_gated(Slot into, Slot shape, const doc::FxCommon &fx, PlannedPass pass) {
    pass.kind = PassKind::FxPaint;
    pass.op_kind = 1;
    pass.flags |= F_GATE;
    pass.mode = static_cast<std::uint8_t>(fx.blend);
    pass.opacity = fx.opacity;
    pass.p4[3] = 1.0f;
    take(plan, shape);
    pass.inputs = {into, shape, std::nullopt, std::nullopt};
    pass.rect = work;
    return emit(plan, std::move(pass));
  }

  Slot paint_gradient(Slot into, Slot shape, const doc::Gradient &g, const doc::FxCommon &fx) {
    const compose::GradientPlacement placed = compose::gradient_endpoints(
        g.style, {g.angle, g.scale, g.offset.first, g.offset.second}, frame);
    PlannedPass pass;
    pass.gradient = true;
    pass.p[0] = {placed.angle, placed.scale, g.reverse ? 1.0f : 0.0f, static_cast<float>(g.style)};
    pass.p[1] = {static_cast<float>(frame.x0), static_cast<float>(frame.y0),
                 static_cast<float>(frame.width()), static_cast<float>(frame.height())};
    pass.p[2] = {placed.offset_x, placed.offset_y, 1.0f, 0.0f};
    pass.lut = effect_gradient_rows(g);
    return paint_gated(into, shape, fx, std::move(pass));
  }

  Slot fx_pass(PassKind kind, std::uint32_t op_kind, Slot a, std::optional<Slot> b = {},
               std::optional<Slot> c = {}) {
    PlannedPass pass;
    pass.kind = kind;
    pass.op_kind = op_kind;
    pass.inputs = {a, b, c, std::nullopt};
    pass.rect = work;
    return emit(plan, std::move(pass));
  }

  // Skipped, painting nothing, when the pattern is missing, empty or too large to upload.
  Slot paint_pattern(Slot into, Slot shape, const doc::PatternOverlay &o) {
    const doc::Pattern *pattern = doc::find_pattern(plan.document->patterns, o.id, o.name);
    if (!pattern || pattern->width == 0 || pattern->height == 0 ||
        std::uint64_t{pattern->width} * pattern->height > kMaxOverlayPatternPixels)
      return into;
    const std::pair<double, double> origin = layer.effects.reference
                                                 ? *layer.effects.reference
                                                 : std::pair<double, double>{frame.x0, frame.y0};
    const compose::Placement placed = compose::anchored_placement(o.phase, o.link, origin, o.scale);
    const double angle = static_cast<double>(o.angle) * 0.017453292519943295;
    PlannedPass pass;
    pass.pattern = pattern;
    pass.p[2][2] = 2.0f;
    pass.p[3] = {static_cast<float>(placed.origin_x), static_cast<float>(placed.origin_y),
                 static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    pass.p4 = {static_cast<float>(placed.inverse_scale), static_cast<float>(pattern->width),
               static_cast<float>(pattern->height), 1.0f};
    return paint_gated(into, shape, o.common, std::move(pass));
  }

  Slot paint_solid(Slot into, Slot shape, const color::Color &colour, const doc::FxCommon &fx) {
    const color::Rgb rgb = color::to_display_rgb(colour);
    PlannedPass pass;
    pass.color = {rgb[0], rgb[1], rgb[2], 1.0f};
    return paint_gated(into, shape, fx, std::move(pass));
  }
};

} // namespace

SlotResult plan_effects(PassPlan &plan, const doc::Layer &layer,
                        std::span<const doc::Layer> clipped, Slot backdrop, bool atop) {
  if (!chain_supported(layer))
    return std::unexpected(
        GpuError{fmt::format("layer effects on `{}` (composited on the CPU)", layer.name)});
  const geom::IntRect region = effect_region(plan, layer);
  const geom::IntRect shape_rect = compose::layer_bounds(layer, plan.chunk);
  const bool bounded = compose::layer_render_bounds(layer, plan.chunk).has_value();
  Chain chain{plan, layer, bounded ? region : plan.chunk,
              compose::effects_reference_bounds(layer, plan.chunk)};
  if (chain.work.empty()) {
    for (const doc::Layer &c : clipped)
      if (c.visible && compose::plan_layer_effects_query(c, {}))
        return std::unexpected(
            GpuError{fmt::format("Advanced Blending on `{}` (composited on the CPU)", c.name)});
    return backdrop;
  }

  auto content = plan_content(plan, layer);
  if (!content)
    return content;
  plan.passes.back().rect = chain.work;
  auto joined = compose_clipped(plan, clipped, *content);
  if (!joined)
    return joined;
  const Slot c = *joined;
  plan.effect_layers.push_back({&layer, region, shape_rect});
  for (const doc::Effect &effect : layer.effects.items)
    if (const auto *overlay = std::get_if<doc::GradientOverlay>(&effect);
        overlay && doc::effect_enabled(effect)) {
      if (auto why = check_color_stops(overlay->gradient.stops))
        return std::unexpected(GpuError{std::move(*why)});
      if (auto why = check_opacity_stops(overlay->gradient.opacity_stops))
        return std::unexpected(GpuError{std::move(*why)});
    }

  const Slot q = c;
  take(plan, q);
  take(plan, backdrop);
  Slot w = atop ? chain.fx_pass(PassKind::FxInit, 1, backdrop) : backdrop;
  Slot l = chain.fx_pass(PassKind::FxInit, 2, c);
  plan.passes.back().opacity = layer.fill_opacity;

  const float gamma = text_gamma_of(layer);
  const bool bl = normal_group(layer.blend) || layer.advanced.blendInterior;
  if (!bl) {
    take(plan, w);
    PlannedPass blend;
    blend.kind = PassKind::Blend;
    blend.inputs = {w, l, std::nullopt, std::nullopt};
    blend.mode = static_cast<std::uint8_t>(layer.blend);
    blend.rect = chain.work;
    if (gamma != 1.0f)
      with_text_gamma(blend, gamma);
    l = emit(plan, std::move(blend));
  }

  // Pattern, gradient, then colour overlays; within a kind the first listed ends on top.
  const auto &items = layer.effects.items;
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (const auto *overlay = std::get_if<doc::PatternOverlay>(&*it);
        overlay && doc::effect_enabled(*it))
      l = chain.paint_pattern(l, q, *overlay);
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (const auto *overlay = std::get_if<doc::GradientOverlay>(&*it);
        overlay && doc::effect_enabled(*it))
      l = chain.paint_gradient(l, q, overlay->gradient, overlay->common);
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (const auto *overlay = std::get_if<doc::ColorOverlay>(&*it);
        overlay && doc::effect_enabled(*it))
      l = chain.paint_solid(l, q, overlay->color, overlay->common);

  take(plan, q);
  const Slot inner = chain.fx_pass(PassKind::FxInit, 3, l, q);

  take(plan, backdrop);
  PlannedPass merge;
  merge.kind = PassKind::FxMerge;
  merge.inputs = {w, inner, backdrop, std::nullopt};
  merge.mode = static_cast<std::uint8_t>(
      layer.blend == BlendMode::PassThrough || !bl ? BlendMode::Normal : layer.blend);
  merge.opacity = layer.opacity;
  merge.rect = chain.work;
  if (atop)
    merge.flags |= F_ATOP;
  with_text_gamma(merge, gamma);
  const Slot merged = emit(plan, std::move(merge));
  release(plan, q);
  return copy_rect_into(plan, backdrop, merged, chain.work);
}

} // namespace gpu::plan
