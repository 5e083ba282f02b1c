#include "plan_effects.hpp"

#include "paint_pass.hpp"

#include "gpu/effects_fallback.hpp"
#include "gpu/plan_blocks.hpp"
#include "gpu/rect_ops.hpp"

#include "color/mode_conversion.hpp"
#include "compose/effects_cache.hpp"
#include "compose/fx_maps.hpp"
#include "compose/gradient_geometry.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/map.hpp"
#include "compose/pattern_sample.hpp"
#include "compose/shape_stroke_render.hpp"
#include "compose/text_gamma.hpp"
#include "doc/effects.hpp"
#include "doc/pattern.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace gpu::plan {
namespace {

using color::BlendMode;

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
  const geom::IntRect region = grown(compose::effect_layer_bounds(layer, plan.chunk), margin);
  const auto near_area = static_cast<std::uint64_t>(area(near));
  if (static_cast<std::uint64_t>(area(region)) > near_area + near_area / 4)
    return intersect(region, near);
  return region;
}

// The rectangle gradients and patterns are laid out on: a shape's path bounds when not empty.
geom::IntRect shape_rectangle(const doc::Layer &layer, const geom::IntRect &chunk) {
  if (std::holds_alternative<doc::ShapeContent>(layer.content))
    if (auto bounds = compose::shape_path_pixel_bounds(layer); bounds && !bounds->empty())
      return *bounds;
  return compose::layer_bounds(layer, chunk);
}

// The position of each item among the enabled ones (the maps' effect index).
std::vector<std::uint64_t> effect_indices(const doc::Effects &effects) {
  std::vector<std::uint64_t> out;
  std::uint64_t next = 0;
  for (const doc::Effect &effect : effects.items)
    out.push_back(doc::effect_enabled(effect) ? next++ : 0);
  return out;
}

const doc::Gradient *paint_gradient_of(const doc::Effect &effect) {
  if (const auto *g = std::get_if<doc::OuterGlow>(&effect))
    return std::get_if<doc::Gradient>(&g->fx.paint);
  if (const auto *g = std::get_if<doc::InnerGlow>(&effect))
    return std::get_if<doc::Gradient>(&g->fx.paint);
  if (const auto *st = std::get_if<doc::Stroke>(&effect))
    return std::get_if<doc::Gradient>(&st->fx.paint);
  return nullptr;
}

// A gradient stroke is laid out on the covered part of the layer's shape grown by its reach,
// as the CPU renderer lays it out; the effect region when nothing is covered.
geom::IntRect stroke_frame(const doc::Document &document, const doc::Layer &layer,
                           const geom::IntRect &region, float reach) {
  compose::Map shape{compose::layer_shape(document, layer, region),
                     static_cast<std::uint64_t>(region.width()),
                     static_cast<std::uint64_t>(region.height())};
  return compose::stroke_frame(shape, region, reach);
}

float inside_width(const doc::StrokeFx &stroke) {
  if (stroke.position == doc::StrokePosition::Inside)
    return stroke.size;
  return stroke.position == doc::StrokePosition::Center ? stroke.size / 2 : 0.0f;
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

struct Chain {
  PassPlan &plan;
  const doc::Layer &layer;
  geom::IntRect work;
  geom::IntRect frame;
  std::uint32_t index = 0; // the layer's place in the plan's effect layers
  geom::IntRect region;    // what the layer's effect maps cover

  // Map slot `slot` of effect `effect` of this layer, with the coverage beyond its region.
  [[nodiscard]] MapCoverage mapped(std::uint64_t effect, std::uint64_t slot = 0,
                                   float outside = 0.0f) const {
    return {MapRef{index, effect, slot}, outside};
  }

  [[nodiscard]] PaintSettings settings(const doc::FxCommon &fx, std::uint32_t flags) const {
    return settings(fx, flags, frame);
  }
  [[nodiscard]] PaintSettings settings(const doc::FxCommon &fx, std::uint32_t flags,
                                       const geom::IntRect &paint_frame) const {
    return {fx.blend, fx.opacity, flags, work, paint_frame};
  }

  // The strokes outside the path, earliest first: each takes its band times its opacity of
  // what the earlier ones left uncovered, and one last pass resolves them over `w`.
  Slot outside_strokes(Slot w, Slot q, Slot inner, std::span<const std::uint64_t> indices,
                       bool vector, bool outline) {
    const auto &items = layer.effects.items;
    const std::uint32_t kind_flags =
        F_STROKE_OUT | (vector ? F_VECTOR : 0u) | (outline ? F_OUTLINE : 0u);
    bool first = true;
    std::optional<Slot> colour;
    std::optional<Slot> cover;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto *st = std::get_if<doc::Stroke>(&items[i]);
      if (!st || !doc::effect_enabled(items[i]) || !(compose::stroke_reach(st->fx) > 0))
        continue;
      if (first && !vector) {
        // Coverage 0, the layer's alpha beside it: what the strokes share out.
        take(plan, inner);
        cover = fx_pass(PassKind::FxInit, 6, inner);
      }
      const std::uint32_t flags = kind_flags | (first ? F_FIRST : 0u);
      const PaintSource source = stroke_paint(st->fx);
      PlannedPass paint = paint_pass(plan, PassKind::FxStroke, w, q, source,
                                     settings(st->fx.common, flags, stroke_paint_frame(st->fx)));
      // Without paint the stroke still takes its share of the coverage.
      if (std::holds_alternative<std::monostate>(source))
        paint.p[2][2] = 3.0f;
      if (cover)
        take(plan, *cover);
      colour = stroke_pass(std::move(paint), indices[i], 0, cover, colour);
      PlannedPass coverage =
          paint_pass(plan, PassKind::FxStroke, w, q, kCoverageInk,
                     settings({true, BlendMode::Normal, st->fx.common.opacity}, flags));
      cover = stroke_pass(std::move(coverage), indices[i], 1, cover, std::nullopt);
      first = false;
    }
    if (first)
      return w;
    PlannedPass end;
    end.kind = PassKind::FxStrokeEnd;
    end.inputs = {w, colour, cover, std::nullopt};
    end.rect = work;
    return emit(plan, std::move(end));
  }

  Slot stroke_pass(PlannedPass pass, std::uint64_t effect, std::uint32_t op_kind,
                   std::optional<Slot> cover, std::optional<Slot> colour) {
    pass.op_kind = op_kind;
    pass.map = MapRef{index, effect, 0};
    pass.inputs[2] = cover;
    pass.inputs[3] = colour;
    return emit(plan, std::move(pass));
  }

  // The ink of the outside strokes' coverage passes.
  static constexpr SolidPaint kCoverageInk{};

  static PaintSource solid(const color::Color &colour) {
    return SolidPaint{color::to_display_rgb(colour)};
  }

  // Where linked patterns are anchored: the style's reference point, else the frame's corner.
  [[nodiscard]] std::pair<double, double> pattern_origin() const {
    return layer.effects.reference ? *layer.effects.reference
                                   : std::pair<double, double>{frame.x0, frame.y0};
  }

  [[nodiscard]] PaintSource glow_paint(const doc::Glow &glow) const {
    if (const auto *gradient = std::get_if<doc::Gradient>(&glow.paint)) {
      const float r = std::clamp(glow.range, 0.01f, 1.0f);
      return GlowGradientPaint{std::isfinite(glow.range) ? 1.0f / (r * r) : 1.0f, gradient};
    }
    return fill_paint_source(plan.document->patterns, glow.paint, pattern_origin());
  }

  [[nodiscard]] PaintSource stroke_paint(const doc::StrokeFx &stroke) const {
    return fill_paint_source(plan.document->patterns, stroke.paint, pattern_origin());
  }

  // A gradient stroke is laid out on the frame of its own coverage.
  [[nodiscard]] geom::IntRect stroke_paint_frame(const doc::StrokeFx &stroke) const {
    if (!std::holds_alternative<doc::Gradient>(stroke.paint))
      return frame;
    return stroke_frame(*plan.document, layer, region, compose::stroke_reach(stroke));
  }

  // Skipped, painting nothing, when the pattern is missing, empty or too large to upload.
  [[nodiscard]] PaintSource overlay_pattern(const doc::PatternOverlay &o) const {
    const doc::Pattern *pattern = paintable_pattern(plan.document->patterns, o.id, o.name);
    if (!pattern)
      return std::monostate{};
    compose::Placement placed =
        compose::anchored_placement(o.phase, o.link, pattern_origin(), o.scale);
    const double angle = static_cast<double>(o.angle) * 0.017453292519943295;
    placed.cos = std::cos(angle);
    placed.sin = std::sin(angle);
    return PatternPaint{placed, pattern};
  }

  Slot masked(Slot slot, const MaskSource &mask) {
    PlannedPass pass;
    pass.kind = PassKind::Mask;
    pass.inputs[0] = slot;
    pass.mask = mask;
    pass.rect = work;
    return emit(plan, std::move(pass));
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
};

} // namespace

SlotResult plan_effects(PassPlan &plan, const doc::Layer &layer,
                        std::span<const doc::Layer> clipped, Slot backdrop, bool atop) {
  const geom::IntRect region = effect_region(plan, layer);
  const geom::IntRect shape_rect = shape_rectangle(layer, plan.chunk);
  // Content transparent outside its stored tiles lets the chain work over the layer's region.
  const bool bounded = compose::content_transparent_outside_tiles(layer);
  Chain chain{plan,
              layer,
              bounded ? region : plan.chunk,
              compose::effects_reference_bounds(layer, plan.chunk),
              0,
              region};
  if (chain.work.empty()) {
    for (const doc::Layer &c : clipped)
      if (c.visible && compose::plan_layer_effects_query(c, {}))
        return std::unexpected(
            GpuError{fmt::format("Advanced Blending on `{}` (composited on the CPU)", c.name)});
    return backdrop;
  }

  // A stroked shape's fill F and stroke K are kept apart; any other layer is one slot C.
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  const bool vector = fx::vector_flag(layer);
  const bool outline = shape && !vector;
  std::optional<compose::ShapeParts> parts;
  if (shape && shape->stroke)
    parts = compose::render_layer_cpu(*shape, plan.chunk, plan.sample);
  const bool single = !parts;
  Slot k = 0;
  SlotResult content;
  if (parts) {
    content = content_from_surface(plan, layer.id, 0, std::move(parts->fill));
    plan.passes.back().rect = chain.work;
    k = content_from_surface(plan, layer.id, 2, std::move(parts->stroke));
    plan.passes.back().rect = chain.work;
  } else {
    content = plan_content(plan, layer);
    if (!content)
      return content;
    // A group's passes composite its children over the whole chunk.
    if (!std::holds_alternative<doc::GroupContent>(layer.content))
      plan.passes.back().rect = chain.work;
  }
  auto joined = compose_clipped(plan, clipped, *content);
  if (!joined)
    return joined;
  Slot c = *joined; // C, or F for a stroked shape
  chain.index = static_cast<std::uint32_t>(plan.effect_layers.size());
  plan.effect_layers.push_back({&layer, region, shape_rect});
  for (const doc::Effect &effect : layer.effects.items) {
    if (!doc::effect_enabled(effect))
      continue;
    const auto *overlay = std::get_if<doc::GradientOverlay>(&effect);
    const doc::Gradient *gradient = overlay ? &overlay->gradient : paint_gradient_of(effect);
    if (!gradient)
      continue;
    if (auto why = check_color_stops(gradient->stops))
      return std::unexpected(GpuError{std::move(*why)});
    if (auto why = check_opacity_stops(gradient->opacity_stops))
      return std::unexpected(GpuError{std::move(*why)});
  }
  const std::vector<std::uint64_t> index = effect_indices(layer.effects);
  const auto &items = layer.effects.items;
  // Every enabled item of kind T, from the last listed to the first, with its effect index.
  auto each_reversed = [&]<class T>(std::type_identity<T>, auto &&paint) {
    for (std::size_t i = items.size(); i-- > 0;)
      if (const auto *item = std::get_if<T>(&items[i]); item && doc::effect_enabled(items[i]))
        paint(*item, index[i]);
  };
  const float fill = std::clamp(layer.fill_opacity, 0.0f, 1.0f);
  const float k_shadow = normal_group(layer.blend) ? 1.0f - fill : 1.0f;
  const float k_glow = 1.0f - fill;

  Slot q = c;
  if (single) {
    take(plan, q);
  } else {
    take(plan, c);
    take(plan, k);
    PlannedPass over;
    over.kind = PassKind::Blend;
    over.inputs = {c, k, std::nullopt, std::nullopt};
    over.rect = chain.work;
    q = emit(plan, std::move(over));
    if (auto mask = mask_source(plan, layer)) {
      for (Slot *slot : {&c, &q, &k})
        *slot = chain.masked(*slot, *mask);
    }
  }
  if (outline) {
    // The layer joined with its path's coverage, the shape its effects grow from.
    q = chain.fx_pass(PassKind::FxInit, 7, q);
    plan.passes.back().map = MapRef{chain.index, std::numeric_limits<std::uint64_t>::max(), 0};
  }
  take(plan, backdrop);
  Slot w = atop ? chain.fx_pass(PassKind::FxInit, 1, backdrop) : backdrop;
  each_reversed(std::type_identity<doc::DropShadow>{}, [&](const doc::DropShadow &d, auto fx) {
    w = paint(plan, w, q, chain.mapped(fx), Chain::solid(d.fx.color),
              chain.settings(d.fx.common, d.fx.knocks_out ? F_KNOCKOUT : 0), k_shadow);
  });
  each_reversed(std::type_identity<doc::OuterGlow>{}, [&](const doc::OuterGlow &g, auto fx) {
    w = paint(plan, w, q, chain.mapped(fx), chain.glow_paint(g.fx),
              chain.settings(g.fx.common, F_KNOCKOUT), k_glow);
  });
  Slot l = 0;
  if (single && !outline) {
    l = chain.fx_pass(PassKind::FxInit, 2, c);
  } else {
    take(plan, q);
    l = chain.fx_pass(PassKind::FxInit, 5, c, q);
  }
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
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (const auto *overlay = std::get_if<doc::PatternOverlay>(&*it);
        overlay && doc::effect_enabled(*it))
      l = paint(plan, l, q, std::nullopt, chain.overlay_pattern(*overlay),
                chain.settings(overlay->common, F_GATE), 1.0f);
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (const auto *overlay = std::get_if<doc::GradientOverlay>(&*it);
        overlay && doc::effect_enabled(*it))
      l = paint(plan, l, q, std::nullopt, GradientPaint{&overlay->gradient},
                chain.settings(overlay->common, F_GATE), 1.0f);
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (const auto *overlay = std::get_if<doc::ColorOverlay>(&*it);
        overlay && doc::effect_enabled(*it))
      l = paint(plan, l, q, std::nullopt, Chain::solid(overlay->color),
                chain.settings(overlay->common, F_GATE), 1.0f);
  each_reversed(std::type_identity<doc::SatinFx>{}, [&](const doc::SatinFx &sat, auto fx) {
    l = paint(plan, l, q, chain.mapped(fx), Chain::solid(sat.fx.color),
              chain.settings(sat.fx.common, F_REL), 1.0f);
  });
  each_reversed(std::type_identity<doc::InnerGlow>{}, [&](const doc::InnerGlow &g, auto fx) {
    l = paint(plan, l, q, chain.mapped(fx), chain.glow_paint(g.fx),
              chain.settings(g.fx.common, F_REL), 1.0f);
  });
  each_reversed(std::type_identity<doc::InnerShadow>{}, [&](const doc::InnerShadow &d, auto fx) {
    l = paint(plan, l, q, chain.mapped(fx), Chain::solid(d.fx.color),
              chain.settings(d.fx.common, F_REL), 1.0f);
  });

  if (!single) {
    // The shape's own stroke over its interior.
    take(plan, q);
    l = chain.fx_pass(PassKind::FxInit, 4, l, q, k);
    plan.passes.back().opacity = layer.fill_opacity;
  }
  each_reversed(std::type_identity<doc::Stroke>{}, [&](const doc::Stroke &st, auto fx) {
    const float band = inside_width(st.fx);
    if (band > 0)
      l = paint(plan, l, q, chain.mapped(fx, 1, std::min(1.0f, band + 0.5f)),
                chain.stroke_paint(st.fx),
                chain.settings(st.fx.common, F_GATE, chain.stroke_paint_frame(st.fx)), 1.0f);
  });

  // Highlight then shadow of each bevel of the styles `placed` keeps, the last listed first.
  auto bevels = [&](Slot into, auto placed, std::uint32_t flags) {
    each_reversed(std::type_identity<doc::BevelEmboss>{}, [&](const doc::BevelEmboss &b, auto fx) {
      if (!placed(b.fx.style))
        return;
      into = paint(plan, into, q, chain.mapped(fx, 0), Chain::solid(b.fx.highlight_color),
                   chain.settings(b.fx.highlight, flags), 1.0f);
      into = paint(plan, into, q, chain.mapped(fx, 1), Chain::solid(b.fx.shadow_color),
                   chain.settings(b.fx.shadow, flags), 1.0f);
    });
    return into;
  };
  const auto inside_bevel = [](doc::BevelStyle st) {
    return st == doc::BevelStyle::InnerBevel || st == doc::BevelStyle::StrokeEmboss;
  };
  const auto outer_bevel = [](doc::BevelStyle st) { return st == doc::BevelStyle::OuterBevel; };
  const auto emboss = [](doc::BevelStyle st) {
    return st == doc::BevelStyle::Emboss || st == doc::BevelStyle::PillowEmboss;
  };
  l = bevels(l, inside_bevel, F_REL);

  take(plan, q);
  Slot inner = chain.fx_pass(PassKind::FxInit, 3, l, q);
  w = chain.outside_strokes(w, q, inner, index, vector, outline);
  w = bevels(w, outer_bevel, 0);

  const auto merge_mode = static_cast<std::uint8_t>(
      layer.blend == BlendMode::PassThrough || !bl ? BlendMode::Normal : layer.blend);
  const bool embossed = std::ranges::any_of(items, [&](const doc::Effect &e) {
    const auto *b = std::get_if<doc::BevelEmboss>(&e);
    return b && doc::effect_enabled(e) && emboss(b->fx.style);
  });
  PlannedPass merge;
  merge.kind = PassKind::FxMerge;
  merge.mode = merge_mode;
  merge.rect = chain.work;
  with_text_gamma(merge, gamma);
  if (embossed) {
    // The layer merged over its exterior first, so that embosses light both at once; the
    // layer's opacity then mixes that with the backdrop alone.
    PlannedPass first = merge;
    take(plan, w);
    first.inputs = {w, inner, w, std::nullopt};
    Slot lit = bevels(emit(plan, std::move(first)), emboss, 0);
    take(plan, lit);
    merge.inputs[0] = lit;
    merge.inputs[1] = lit;
    merge.flags |= F_NO_LAYER;
  } else {
    merge.inputs[0] = w;
    merge.inputs[1] = inner;
  }
  take(plan, backdrop);
  merge.inputs[2] = backdrop;
  merge.opacity = layer.opacity;
  if (atop)
    merge.flags |= F_ATOP;
  const Slot merged = emit(plan, std::move(merge));
  release(plan, q);
  return copy_rect_into(plan, backdrop, merged, chain.work);
}

} // namespace gpu::plan
