#include "plan_layer.hpp"

#include "gpu/adjust_params.hpp"
#include "gpu/plan_document.hpp"
#include "gpu/rect_ops.hpp"

#include "color/mode_conversion.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/shape_stroke_render.hpp"
#include "compose/text_gamma.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>

namespace gpu::plan {
namespace {

template <class... F> struct Overload : F... { using F::operator()...; };

std::unexpected<GpuError> reason(std::string text) {
  return std::unexpected(GpuError{std::move(text)});
}

float weight(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

bool is_adjustment(const doc::Layer &layer) {
  return std::holds_alternative<doc::AdjustmentContent>(layer.content);
}

void text_gamma(const doc::Layer &layer, PlannedPass &pass) {
  if (!std::holds_alternative<doc::TextContent>(layer.content))
    return;
  const float gamma = compose::text_blending_gamma();
  if (gamma != 1.0f) {
    pass.flags |= F_TEXT_GAMMA;
    pass.p4[3] = gamma;
  }
}

Vec4 default_color(const raster::Surface &surface) {
  const color::Rgba c =
      raster::pixel_to_display_rgba(surface.format, raster::default_pixel_f32(surface));
  return {c[0], c[1], c[2], c[3]};
}

void from_layer_surface(PlannedPass &pass, std::uint64_t key, const raster::Surface &surface) {
  pass.texture.surface = &surface;
  pass.texture.key = key;
  pass.color = default_color(surface);
}

SlotResult blend_onto(PassPlan &plan, Slot backdrop, Slot source, const doc::Layer &layer) {
  PlannedPass pass;
  pass.kind = PassKind::Blend;
  pass.inputs[0] = backdrop;
  pass.inputs[1] = source;
  pass.mode = static_cast<std::uint8_t>(layer.blend);
  pass.opacity = layer.opacity;
  pass.fill = layer.fill_opacity;
  text_gamma(layer, pass);
  return emit(plan, std::move(pass));
}

SlotResult plan_adjustment(PassPlan &plan, const doc::Adjustment &adjustment, Slot backdrop) {
  if (auto why = adjustment_cpu_reason(adjustment, plan.mode, plan.sample))
    return reason(*why);
  AdjustParams params =
      adjust_params(adjustment, plan.one_channel_or_float, plan.transfer_gamma, plan.sample);
  PlannedPass pass;
  pass.kind = PassKind::Adjust;
  pass.inputs[0] = backdrop;
  pass.op_kind = params.op_kind;
  pass.p = params.p;
  pass.lut = std::move(params.lut);
  return emit(plan, std::move(pass));
}

SlotResult adjustment_mix(PassPlan &plan, const doc::Layer &layer, Slot backdrop,
                          std::span<const doc::Layer> clipped);

SlotResult plan_clipped_layer(PassPlan &plan, const doc::Layer &layer, Slot base) {
  const float k = weight(layer.opacity) * weight(layer.fill_opacity);
  if (is_adjustment(layer))
    return adjustment_mix(plan, layer, base, {});
  if (compose::effects_active(layer))
    return reason(fmt::format("layer effects on `{}` (composited on the CPU)", layer.name));
  auto content = plan_content(plan, layer);
  if (!content)
    return content;
  PlannedPass pass;
  pass.kind = PassKind::Atop;
  pass.inputs[0] = base;
  pass.inputs[1] = *content;
  pass.mode = static_cast<std::uint8_t>(layer.blend);
  pass.opacity = k;
  pass.p4[3] = 1.0f;
  text_gamma(layer, pass);
  return emit(plan, std::move(pass));
}

// Each visible clipped layer onto `slot`, with its own channel restriction and Blend If.
SlotResult compose_clipped(PassPlan &plan, std::span<const doc::Layer> clipped, Slot slot) {
  for (const doc::Layer &layer : clipped) {
    if (!layer.visible)
      continue;
    if (compose::plan_layer_effects_query(layer, {}))
      return reason(fmt::format("Advanced Blending on `{}` (composited on the CPU)", layer.name));
    auto next =
        restricted(plan, layer, slot, [&] { return plan_clipped_layer(plan, layer, slot); });
    if (!next)
      return next;
    slot = *next;
  }
  return slot;
}

SlotResult adjustment_mix(PassPlan &plan, const doc::Layer &layer, Slot backdrop,
                          std::span<const doc::Layer> clipped) {
  take(plan, backdrop);
  auto adjusted =
      plan_adjustment(plan, std::get<doc::AdjustmentContent>(layer.content).adjustment, backdrop);
  if (!adjusted)
    return adjusted;
  auto with_clips = compose_clipped(plan, clipped, *adjusted);
  if (!with_clips)
    return with_clips;
  PlannedPass mix;
  mix.kind = PassKind::AdjMix;
  mix.inputs[0] = backdrop;
  mix.inputs[1] = *with_clips;
  mix.mode = static_cast<std::uint8_t>(layer.blend);
  mix.opacity = weight(layer.opacity) * weight(layer.fill_opacity);
  mix.mask = mask_source(plan, layer);
  return emit(plan, std::move(mix));
}

bool pass_through(const doc::Layer &layer) {
  const auto *children = doc::children_of(layer);
  if (!children || layer.blend != doc::BlendMode::PassThrough || layer.fill_opacity < 1 ||
      compose::effects_active(layer))
    return false;
  return std::ranges::none_of(*children,
                              [](const doc::Layer &c) { return c.visible && is_adjustment(c); });
}

SlotResult plan_pass_through(PassPlan &plan, const doc::Layer &group,
                             std::span<const doc::Layer> clipped, Slot backdrop) {
  const float k = weight(group.opacity) * weight(group.fill_opacity);
  take(plan, backdrop);
  auto walked = plan_stack(plan, *doc::children_of(group), backdrop);
  if (!walked)
    return walked;
  Slot result = *walked;
  if (k < 1 || group.mask || group.vector_mask) {
    take(plan, backdrop);
    PlannedPass mix;
    mix.kind = PassKind::Lerp;
    mix.inputs[0] = backdrop;
    mix.inputs[1] = result;
    mix.opacity = k;
    mix.mask = mask_source(plan, group);
    result = emit(plan, std::move(mix));
  }
  const bool any_clipped =
      std::ranges::any_of(clipped, [](const doc::Layer &c) { return c.visible; });
  if (!any_clipped) {
    release(plan, backdrop);
    return result;
  }
  auto own = plan_content(plan, group);
  if (!own)
    return own;
  take(plan, *own);
  auto clipped_over = compose_clipped(plan, clipped, *own);
  if (!clipped_over)
    return clipped_over;
  take(plan, backdrop);
  auto over = [&](Slot source) {
    PlannedPass pass;
    pass.kind = PassKind::Blend;
    pass.inputs[0] = backdrop;
    pass.inputs[1] = source;
    pass.opacity = k;
    return emit(plan, std::move(pass));
  };
  const Slot with = over(*clipped_over);
  const Slot without = over(*own);
  PlannedPass diff;
  diff.kind = PassKind::Lerp;
  diff.flags = F_ADD_DIFF;
  diff.inputs[0] = result;
  diff.inputs[1] = with;
  diff.inputs[2] = without;
  return emit(plan, std::move(diff));
}

// Where a layer can change its backdrop, to whole stored tiles for raster layers and groups of
// them: the pixel-exact bounds scan every pixel of a layer, which planning every frame of a
// document of hundreds of layers cannot afford. A larger rectangle changes no pixel, only how
// much the passes cover.
std::optional<geom::IntRect> plan_bounds(const doc::Layer &layer, const geom::IntRect &chunk) {
  if (layer.advanced.knockout != doc::Knockout::None || !layer.advanced.transparencyShapes ||
      compose::effects_active(layer))
    return compose::layer_render_bounds(layer, chunk);
  if (const auto *raster_content = std::get_if<doc::RasterContent>(&layer.content)) {
    const raster::Surface &s = raster_content->surface;
    const std::vector<float> d = raster::default_pixel_f32(s);
    if (!s.format.alpha || d.empty() || d.back() != 0)
      return std::nullopt;
    return intersect(raster::tile_bounds(s), chunk);
  }
  const auto *group = std::get_if<doc::GroupContent>(&layer.content);
  if (!group || group->artboard)
    return compose::layer_render_bounds(layer, chunk);
  geom::IntRect united;
  for (const doc::Layer &child : group->children) {
    if (!child.visible)
      continue;
    const auto b = plan_bounds(child, chunk);
    if (!b)
      return std::nullopt;
    united = geom::int_rect_union(united, *b);
  }
  return united;
}

SlotResult plan_ordinary(PassPlan &plan, const doc::Layer &layer,
                         std::span<const doc::Layer> clipped, Slot backdrop) {
  const std::optional<geom::IntRect> bounds = plan_bounds(layer, plan.chunk);
  std::optional<geom::IntRect> limit;
  if (bounds) {
    if (bounds->empty()) {
      for (const doc::Layer &c : clipped)
        if (c.visible && compose::plan_layer_effects_query(c, {}))
          return reason(fmt::format("Advanced Blending on `{}` (composited on the CPU)", c.name));
      return backdrop;
    }
    if (2 * area(*bounds) <= area(plan.chunk))
      limit = *bounds;
  }
  const std::size_t first = plan.passes.size();
  auto content = plan_content(plan, layer);
  if (!content)
    return content;
  auto with_clips = compose_clipped(plan, clipped, *content);
  if (!with_clips)
    return with_clips;
  if (!limit)
    return blend_onto(plan, backdrop, *with_clips, layer);
  for (std::size_t i = first; i < plan.passes.size(); ++i) {
    PlannedPass &pass = plan.passes[i];
    if (!pass.rect && pass.kind != PassKind::Clear && pass.kind != PassKind::CopyFull)
      pass.rect = *limit;
  }
  take(plan, backdrop);
  auto blended = blend_onto(plan, backdrop, *with_clips, layer);
  plan.passes.back().rect = *limit;
  return copy_rect_into(plan, backdrop, *blended, *limit);
}

Slot content_from_surface(PassPlan &plan, std::uint64_t key, std::uint8_t variant,
                          raster::Surface surface) {
  PlannedPass pass;
  pass.kind = PassKind::Content;
  pass.color = default_color(surface);
  pass.texture.shared = std::make_shared<const raster::Surface>(std::move(surface));
  pass.texture.key = key;
  pass.texture.variant = variant;
  return emit(plan, std::move(pass));
}

// The stroke stays above the layers clipped to the shape: they clip to its fill alone.
SlotResult plan_stroked_shape(PassPlan &plan, const doc::Layer &layer, compose::ShapeParts parts,
                              std::span<const doc::Layer> clipped, Slot backdrop) {
  const Slot fill = content_from_surface(plan, layer.id, 0, std::move(parts.fill));
  auto with_clips = compose_clipped(plan, clipped, fill);
  if (!with_clips)
    return with_clips;
  const Slot stroke = content_from_surface(plan, layer.id, 2, std::move(parts.stroke));
  PlannedPass over;
  over.kind = PassKind::Blend;
  over.inputs[0] = *with_clips;
  over.inputs[1] = stroke;
  Slot joined = emit(plan, std::move(over));
  if (auto mask = mask_source(plan, layer)) {
    PlannedPass masked;
    masked.kind = PassKind::Mask;
    masked.inputs[0] = joined;
    masked.mask = std::move(mask);
    joined = emit(plan, std::move(masked));
  }
  return blend_onto(plan, backdrop, joined, layer);
}

SlotResult plan_layer_body(PassPlan &plan, const doc::Layer &layer,
                           std::span<const doc::Layer> clipped, Slot backdrop) {
  if (pass_through(layer))
    return plan_pass_through(plan, layer, clipped, backdrop);
  if (is_adjustment(layer))
    return adjustment_mix(plan, layer, backdrop, clipped);
  if (compose::effects_active(layer))
    return reason(fmt::format("layer effects on `{}` (composited on the CPU)", layer.name));
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  if (shape && std::ranges::any_of(clipped, [](const doc::Layer &c) { return c.visible; }))
    if (auto parts = compose::render_layer_cpu(*shape, plan.chunk, plan.sample))
      return plan_stroked_shape(plan, layer, std::move(*parts), clipped, backdrop);
  return plan_ordinary(plan, layer, clipped, backdrop);
}

std::optional<Vec4> artboard_background(const doc::ArtboardBackground &background) {
  return std::visit(
      Overload{
          [](const doc::ArtboardWhite &) -> std::optional<Vec4> {
            return Vec4{1, 1, 1, 1};
          },
          [](const doc::ArtboardBlack &) -> std::optional<Vec4> {
            return Vec4{0, 0, 0, 1};
          },
          [](const doc::ArtboardTransparent &) -> std::optional<Vec4> { return std::nullopt; },
          [](const doc::Color &c) -> std::optional<Vec4> {
            if (!(c.alpha > 0))
              return std::nullopt;
            const color::Rgb rgb = color::to_display_rgb(c);
            return Vec4{rgb[0], rgb[1], rgb[2], c.alpha};
          },
      },
      background);
}

} // namespace

SlotResult plan_layer(PassPlan &plan, const doc::Layer &base, std::span<const doc::Layer> clipped,
                      Slot backdrop) {
  const auto *group = std::get_if<doc::GroupContent>(&base.content);
  if (!group || !group->artboard)
    return plan_layer_body(plan, base, clipped, backdrop);
  const geom::IntRect area = intersect(group->artboard->rect, plan.chunk);
  if (area.empty())
    return backdrop;
  take(plan, backdrop);
  Slot start = backdrop;
  if (auto colour = artboard_background(group->artboard->background)) {
    PlannedPass fill;
    fill.kind = PassKind::Content;
    fill.color = *colour;
    const Slot painted = emit(plan, std::move(fill));
    PlannedPass over;
    over.kind = PassKind::Blend;
    over.inputs[0] = backdrop;
    over.inputs[1] = painted;
    take(plan, backdrop);
    start = emit(plan, std::move(over));
    release(plan, backdrop);
  }
  auto body = plan_layer_body(plan, base, clipped, start);
  if (!body)
    return body;
  return copy_rect_into(plan, backdrop, *body, area);
}

std::optional<MaskSource> mask_source(const PassPlan &plan, const doc::Layer &layer) {
  if (layer.vector_mask || compose::has_feathered_mask(layer)) {
    auto coverage =
        std::make_shared<const raster::Surface>(compose::compute_mask_coverage(layer, plan.chunk));
    const std::vector<float> d = raster::default_pixel_f32(*coverage);
    MaskSource source;
    source.key = layer.id;
    source.density = 1;
    source.default_value = d.empty() ? 1.0f : d[0];
    source.shared = std::move(coverage);
    return source;
  }
  if (!layer.mask || !layer.mask->enabled)
    return std::nullopt;
  const std::vector<float> d = raster::default_pixel_f32(layer.mask->surface);
  MaskSource source;
  source.surface = &layer.mask->surface;
  source.key = layer.id;
  source.density = layer.mask->density;
  source.default_value = d.empty() ? 1.0f : d[0];
  return source;
}

SlotResult plan_content(PassPlan &plan, const doc::Layer &layer) {
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    PlannedPass clear;
    clear.kind = PassKind::Clear;
    const Slot base = emit(plan, std::move(clear));
    auto walked = plan_stack(plan, group->children, base);
    if (!walked || (!layer.mask && !layer.vector_mask))
      return walked;
    PlannedPass masked;
    masked.kind = PassKind::Mask;
    masked.inputs[0] = *walked;
    masked.mask = mask_source(plan, layer);
    return emit(plan, std::move(masked));
  }
  if (is_adjustment(layer))
    return reason("adjustment layer reached the content planner");
  PlannedPass pass;
  pass.kind = PassKind::Content;
  pass.mask = mask_source(plan, layer);
  if (const auto *fill = std::get_if<doc::FillContent>(&layer.content)) {
    const bool cached = layer.fill_cache && layer.fill_cache->first == fill->fill;
    if (cached) {
      from_layer_surface(pass, layer.id, layer.fill_cache->second);
    } else if (plan.mode == color::ColorMode::Cmyk) {
      return reason("native CMYK fill (composited on the CPU)");
    } else if (const auto *solid = std::get_if<doc::SolidFill>(&fill->fill)) {
      const color::Rgb rgb = color::to_display_rgb(solid->color);
      pass.color = {rgb[0], rgb[1], rgb[2], solid->color.alpha};
    } else {
      return reason(fmt::format("{} fill layer `{}` (composited on the CPU)",
                                std::holds_alternative<doc::GradientFill>(fill->fill) ? "gradient"
                                                                                      : "pattern",
                                layer.name));
    }
  } else if (const raster::Surface *surface = compose::layer_content_surface(layer)) {
    from_layer_surface(pass, layer.id, *surface);
  }
  return emit(plan, std::move(pass));
}

} // namespace gpu::plan
