/*
 * Turns one layer, with the layers clipped to it, into GPU passes over the plan's chunk that
 * composite it onto a backdrop slot. plan_layer deals with an artboard's rectangle and background,
 * then plan_layer_body picks the route: pass-through group, adjustment, effect chain, stroked
 * shape or ordinary layer. The ordinary route puts the layer's own content in a slot, composites
 * the clipped layers onto that slot and blends the result over the backdrop; groups recurse
 * through plan_stack. The routes share the PassPlan: emit appends a pass and returns its output
 * slot, and take adds a use of a slot that a later pass reads again. An unsupported case returns a
 * GpuError, which callers hand straight up.
 */
#include "plan_layer.hpp"

#include "paint_pass.hpp"

#include "plan_effects.hpp"

#include "gpu/adjust_params.hpp"
#include "gpu/plan_blocks.hpp"
#include "gpu/plan_document.hpp"
#include "gpu/rect_ops.hpp"

#include "color/mode_conversion.hpp"
#include "compose/fill_render.hpp"
#include "compose/gradient_render.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/pattern_fill.hpp"
#include "compose/shape_stroke_render.hpp"
#include "compose/text_gamma.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>

namespace gpu::plan {
namespace {

// Joins several lambdas into one callable, so that std::visit picks the one matching the variant's
// alternative.
template <class... F> struct Overload : F... { using F::operator()...; };

std::unexpected<GpuError> reason(std::string text) {
  return std::unexpected(GpuError{std::move(text)});
}

// Forces an opacity into 0 to 1. NaN is tested first because std::clamp would hand it back
// unchanged; it becomes 0, so the layer contributes nothing.
float weight(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

bool is_adjustment(const doc::Layer &layer) {
  return std::holds_alternative<doc::AdjustmentContent>(layer.content);
}

// Marks a text layer's pass for blending at the text gamma. At gamma 1, and for other layers, the
// pass keeps the flags and p4 the caller gave it.
void text_gamma(const doc::Layer &layer, PlannedPass &pass) {
  if (!std::holds_alternative<doc::TextContent>(layer.content))
    return;
  const float gamma = compose::text_blending_gamma();
  if (gamma != 1.0f) {
    pass.flags |= F_TEXT_GAMMA;
    pass.p4[3] = gamma;
  }
}

// The colour of a surface wherever it stores no tile, converted to display RGBA.
Vec4 default_color(const raster::Surface &surface) {
  const color::Rgba c =
      raster::pixel_to_display_rgba(surface.format, raster::default_pixel_f32(surface));
  return {c[0], c[1], c[2], c[3]};
}

// Points the pass at a surface it does not own: the surface must stay alive and in place for as
// long as the plan refers to it. content_from_surface is the counterpart for surfaces rendered
// during planning.
void content_from_layer_surface(PlannedPass &pass, std::uint64_t key,
                                const raster::Surface &surface) {
  pass.color = default_color(surface);
  // Without stored tiles the default colour is the whole content: no texture is needed.
  if (surface.tiles.empty())
    return;
  pass.texture.surface = &surface;
  pass.texture.key = key;
}

// Opacity and fill opacity travel separately here, unlike in the clipped and adjustment passes,
// which multiply them into one weight. The layer's mask is not set on this pass, because the
// source slot already has it applied.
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

// Emits the adjustment at full strength over the backdrop; opacity, blend mode and mask are left
// to adjustment_mix. An adjustment that the GPU cannot do in this mode or sample format fails with
// the reason given.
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

// Declared early because the calls form a cycle: adjustment_mix composites clipped layers through
// compose_clipped, which reaches plan_clipped_layer, which plans a clipped adjustment through
// adjustment_mix.
SlotResult adjustment_mix(PassPlan &plan, const doc::Layer &layer, Slot backdrop,
                          std::span<const doc::Layer> clipped);

// Composites one clipped layer onto its base. Adjustments and layers with effects have their own
// planners and get no clipped layers of their own; the rest render their masked content and go
// through an Atop pass.
SlotResult plan_clipped_layer(PassPlan &plan, const doc::Layer &layer, Slot base) {
  // Both opacities fold into one factor, for example 0.5 and 0.5 give 0.25. Only the Atop pass
  // below uses it, since the two other planners read the layer's opacities themselves.
  const float k = weight(layer.opacity) * weight(layer.fill_opacity);
  if (is_adjustment(layer))
    return adjustment_mix(plan, layer, base, {});
  if (compose::effects_active(layer))
    return plan_effects(plan, layer, {}, base, true);
  auto content = plan_content(plan, layer);
  if (!content)
    return content;
  PlannedPass pass;
  pass.kind = PassKind::Atop;
  pass.inputs[0] = base;
  pass.inputs[1] = *content;
  pass.mode = static_cast<std::uint8_t>(layer.blend);
  pass.opacity = k;
  // Gamma 1 is the neutral value; text_gamma replaces it for text layers, so it has to run after
  // this line.
  pass.p4[3] = 1.0f;
  text_gamma(layer, pass);
  return emit(plan, std::move(pass));
}

} // namespace

// Composites the visible clipped layers in list order, each onto the result of the one before.
// With none visible the given slot comes back unchanged and no pass is added.
SlotResult compose_clipped(PassPlan &plan, std::span<const doc::Layer> clipped, Slot slot) {
  for (const doc::Layer &layer : clipped) {
    if (!layer.visible)
      continue;
    // One clipped layer that needs advanced blending fails the whole plan, so the caller gets a
    // reason instead of a partial picture.
    if (compose::plan_layer_effects_query(layer, {}))
      return reason(fmt::format("Advanced Blending on `{}` (composited on the CPU)", layer.name));
    // The lambda captures slot by reference and runs before slot is reassigned below, so the layer
    // is planned onto the current base.
    auto next = blend_layer_restricted(plan, layer, slot,
                                       [&] { return plan_clipped_layer(plan, layer, slot); });
    if (!next)
      return next;
    slot = *next;
  }
  return slot;
}

namespace {

// Adjusts a copy of the backdrop, composites the clipped layers onto it, then mixes it with the
// untouched backdrop by blend mode, opacity and mask. The clipped layers are therefore subject to
// the adjustment layer's mask and opacity too.
SlotResult adjustment_mix(PassPlan &plan, const doc::Layer &layer, Slot backdrop,
                          std::span<const doc::Layer> clipped) {
  // The backdrop is read twice, by the adjustment and by the final mix, so it needs one more use
  // before the first read.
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

// Tells whether a group's children can be composited straight onto the backdrop. Fill opacity
// below 1, active effects or a visible adjustment among the direct children rule that out, and the
// group is then rendered in a slot of its own. Adjustments in nested groups are not looked at
// here.
bool pass_through(const doc::Layer &layer) {
  const auto *children = doc::children_of(layer);
  if (!children || layer.blend != doc::BlendMode::PassThrough || layer.fill_opacity < 1 ||
      compose::effects_active(layer))
    return false;
  return std::ranges::none_of(*children,
                              [](const doc::Layer &c) { return c.visible && is_adjustment(c); });
}

// Walks the children directly over the backdrop, then fades the outcome back towards the backdrop
// for the group's opacity and mask. Each take matches a later read of the backdrop; a new early
// return or extra read must keep that balance.
SlotResult plan_pass_through(PassPlan &plan, const doc::Layer &group,
                             std::span<const doc::Layer> clipped, Slot backdrop) {
  const float k = weight(group.opacity) * weight(group.fill_opacity);
  take(plan, backdrop);
  auto walked = plan_stack(plan, *doc::children_of(group), backdrop);
  if (!walked)
    return walked;
  Slot result = *walked;
  // At full opacity and without a mask the walked result already is the answer, so the Lerp pass
  // is left out.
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
  // No further pass reads the backdrop on this path, so the use still held is given up.
  if (!any_clipped) {
    release(plan, backdrop);
    return result;
  }
  // The layers clip to the group's own pixels, which the walk has already mixed with the backdrop.
  // The group is therefore rendered again in isolation, once with the clipped layers and once
  // without.
  auto own = plan_content(plan, group);
  if (!own)
    return own;
  // The isolated group is read by compose_clipped and again by the blend without clipped layers.
  take(plan, *own);
  auto clipped_over = compose_clipped(plan, clipped, *own);
  if (!clipped_over)
    return clipped_over;
  // Two blends read the backdrop. One use is still held from the start, so a single take is
  // enough.
  take(plan, backdrop);
  const Slot with = push_normal_blend(plan, *clipped_over, backdrop, k);
  const Slot without = push_normal_blend(plan, *own, backdrop, k);
  // Takes the walked result together with both blends, so that the clipped layers enter it only as
  // the difference between them.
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
  // Knockout, effects and transparency that does not shape the layer are left to the exact bounds,
  // as tiles alone do not tell what such a layer touches.
  if (layer.advanced.knockout != doc::Knockout::None || !layer.advanced.transparencyShapes ||
      compose::effects_active(layer))
    return compose::layer_render_bounds(layer, chunk);
  if (const auto *raster_content = std::get_if<doc::RasterContent>(&layer.content)) {
    const raster::Surface &s = raster_content->surface;
    const std::vector<float> d = raster::default_pixel_f32(s);
    // Outside its tiles a surface shows its default pixel. Unless that has an alpha of 0, the
    // layer can change the backdrop everywhere, which nullopt reports as having no bound.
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
    // One unbounded child makes the whole group unbounded, whatever its other children cover.
    if (!b)
      return std::nullopt;
    united = geom::int_rect_union(united, *b);
  }
  return united;
}

// Renders the content, composites the clipped layers onto it and blends the result over the
// backdrop. When the layer is known to touch at most half the chunk, its passes are narrowed to
// that rectangle and only the rectangle is copied into the backdrop.
SlotResult plan_ordinary(PassPlan &plan, const doc::Layer &layer,
                         std::span<const doc::Layer> clipped, Slot backdrop) {
  const std::optional<geom::IntRect> bounds = plan_bounds(layer, plan.chunk);
  std::optional<geom::IntRect> limit;
  if (bounds) {
    if (bounds->empty()) {
      // The empty layer draws nothing, but its clipped layers are still checked, so that
      // unsupported blending is reported here just as compose_clipped would report it.
      for (const doc::Layer &c : clipped)
        if (c.visible && compose::plan_layer_effects_query(c, {}))
          return reason(fmt::format("Advanced Blending on `{}` (composited on the CPU)", c.name));
      return backdrop;
    }
    // In a 256 by 256 chunk of 65536 pixels, bounds of 100 by 100 give 20000 and are limited,
    // while 200 by 200 give 80000 and the passes run over the whole chunk.
    if (2 * area(*bounds) <= area(plan.chunk))
      limit = *bounds;
  }
  // Remembers where this layer's passes begin, so that the loop below narrows these and leaves
  // earlier layers' passes alone.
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
    // A rectangle that a nested planner has already set is kept, and Clear and CopyFull passes
    // stay as they are.
    if (!pass.rect && pass.kind != PassKind::Clear && pass.kind != PassKind::CopyFull)
      pass.rect = *limit;
  }
  // The blend reads the backdrop and copy_rect_into needs it again as the slot that receives the
  // rectangle.
  take(plan, backdrop);
  auto blended = blend_onto(plan, backdrop, *with_clips, layer);
  plan.passes.back().rect = *limit;
  return copy_rect_into(plan, backdrop, *blended, *limit);
}

} // namespace

// Takes over a surface rendered during planning; the pass shares its ownership, so it lives as
// long as the plan needs it. The variant tells apart surfaces stored under the same layer key: a
// stroked shape uses 0 for its fill and 2 for its stroke.
Slot content_from_surface(PassPlan &plan, std::uint64_t key, std::uint8_t variant,
                          raster::Surface surface) {
  PlannedPass pass;
  pass.kind = PassKind::Content;
  // Must come before the surface is moved from below.
  pass.color = default_color(surface);
  if (!surface.tiles.empty()) {
    pass.texture.shared = std::make_shared<const raster::Surface>(std::move(surface));
    pass.texture.key = key;
    pass.texture.variant = variant;
  }
  return emit(plan, std::move(pass));
}

namespace {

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
  // The mask goes on after fill, clipped layers and stroke are joined, so it cuts all three alike;
  // content_from_surface applies none.
  if (auto mask = mask_source(plan, layer)) {
    PlannedPass masked;
    masked.kind = PassKind::Mask;
    masked.inputs[0] = joined;
    masked.mask = std::move(mask);
    joined = emit(plan, std::move(masked));
  }
  return blend_onto(plan, backdrop, joined, layer);
}

// The order of the tests matters: pass_through already turns away groups with effects, and an
// adjustment is mixed as an adjustment before its effects are considered.
SlotResult plan_layer_body(PassPlan &plan, const doc::Layer &layer,
                           std::span<const doc::Layer> clipped, Slot backdrop) {
  if (pass_through(layer))
    return plan_pass_through(plan, layer, clipped, backdrop);
  if (is_adjustment(layer))
    return adjustment_mix(plan, layer, backdrop, clipped);
  if (compose::effects_active(layer))
    return plan_effects(plan, layer, clipped, backdrop);
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  // Fill and stroke are split only when a visible layer is clipped to the shape. Without one, or
  // when the renderer returns no parts, the shape takes the ordinary route as one piece.
  if (shape && std::ranges::any_of(clipped, [](const doc::Layer &c) { return c.visible; }))
    if (auto parts = compose::render_layer_cpu(*shape, plan.chunk, plan.sample))
      return plan_stroked_shape(plan, layer, std::move(*parts), clipped, backdrop);
  return plan_ordinary(plan, layer, clipped, backdrop);
}

// Returns nullopt when there is nothing to paint, which spares the caller two passes.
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
            // Written as a negated comparison so that a NaN alpha counts as transparent too.
            if (!(c.alpha > 0))
              return std::nullopt;
            const color::Rgb rgb = color::to_display_rgb(c);
            return Vec4{rgb[0], rgb[1], rgb[2], c.alpha};
          },
      },
      background);
}

// The value of a piecewise gradient at t: the first stop before its position, the last after
// it, and `between(j, u)` within the segment ending at stop j.
template <class Entry, class Between>
auto piecewise(const std::vector<Entry> &stops, float t, auto location, Between between) {
  // Requires at least one stop. A u of -1 means the flat part beyond either end, where `between`
  // must use stop j alone: at j = 0 there is no stop before it.
  if (t <= location(stops.front()))
    return between(0, -1.0f);
  for (std::size_t j = 1; j < stops.size(); ++j)
    if (t <= location(stops[j])) {
      // The earlier tests failed, so t lies past a. With stops at 0.2 and 0.6, t = 0.3 gives j = 1
      // and u = 0.25, while t = 0.9 leaves the loop and takes the last stop.
      const float a = location(stops[j - 1]), b = location(stops[j]);
      return between(j, b > a ? (t - a) / (b - a) : 0.0f);
    }
  return between(stops.size() - 1, -1.0f);
}

// Four rows (red, green, blue, alpha) of the fill's gradient at i / 4095, straight colour.
LutRows gradient_rows(const doc::Fill &fill) {
  LutRows rows(4, std::vector<float>(kLutWidth, 0.0f));
  const auto prepared = compose::gradient_lut(fill);
  // A fill without a usable gradient leaves all four rows at zero, which is fully transparent.
  if (!prepared || prepared->colors.empty())
    return rows;
  const auto &colors = prepared->colors;
  const auto &opacities = prepared->opacities;
  for (std::size_t i = 0; i < kLutWidth; ++i) {
    const float t = static_cast<float>(i) / 4095;
    const std::array<float, 4> c = piecewise(
        colors, t, [](const auto &e) { return e.location; },
        [&](std::size_t j, float u) {
          const auto &b = colors[j];
          std::array<float, 4> v{b.values[0], b.values[1], b.values[2], b.alpha};
          if (u < 0)
            return v;
          const auto &a = colors[j - 1];
          // The midpoint at j - 1 belongs to the segment between stops j - 1 and j; a missing one
          // counts as 0.5. It bends u into the blend factor k.
          const float m = j - 1 < prepared->midpoints.size() ? prepared->midpoints[j - 1] : 0.5f;
          const float k = compose::gradient_midpoint(u, m).first;
          const std::array<float, 4> from{a.values[0], a.values[1], a.values[2], a.alpha};
          for (int n = 0; n < 4; ++n)
            v[n] = from[n] + k * (v[n] - from[n]);
          return v;
        });
    float opacity = 1;
    // Opacity stops are separate from the colour stops and run linearly, without midpoints. From
    // opacity 1 at 0 to 0 at 1, t = 0.25 gives 0.75, which then multiplies the colour's own alpha.
    if (!opacities.empty())
      opacity = piecewise(
          opacities, t, [](const doc::OpacityStop &e) { return e.position; },
          [&](std::size_t j, float u) {
            if (u < 0)
              return opacities[j].opacity;
            return opacities[j - 1].opacity + u * (opacities[j].opacity - opacities[j - 1].opacity);
          });
    for (int n = 0; n < 3; ++n)
      rows[n][i] = c[n];
    rows[3][i] = c[3] * opacity;
  }
  return rows;
}

// Fills in the pass for a gradient and returns nullopt, or returns the reason why its stops cannot
// be drawn. The stops are checked before the pass is touched.
std::optional<std::string> gradient_content(PassPlan &plan, const doc::Layer &layer,
                                            const doc::Fill &fill, PlannedPass &pass) {
  const auto &g = std::get<doc::GradientFill>(fill);
  if (auto why = check_color_stops(g.stops))
    return why;
  if (auto why = check_opacity_stops(g.opacity_stops))
    return why;
  const geom::IntRect frame = compose::mask_clip_rect(layer, plan.chunk);
  const compose::GradientPlacement placed = compose::gradient_endpoints(
      g.style, {g.angle, g.scale, g.offset.first, g.offset.second}, frame);
  // The level count goes to the pass beside the dither flag: 255 for U8, 32768 for U16 and 0 for
  // other sample formats.
  const float levels = plan.sample == color::SampleFormat::U8    ? 255.0f
                       : plan.sample == color::SampleFormat::U16 ? 32768.0f
                                                                 : 0.0f;
  pass.gradient = true;
  pass.color = {};
  pass.p[0] = {placed.angle, placed.scale, g.reverse ? 1.0f : 0.0f, static_cast<float>(g.style)};
  pass.p[1] = {static_cast<float>(frame.x0), static_cast<float>(frame.y0),
               static_cast<float>(frame.width()), static_cast<float>(frame.height())};
  pass.p[2] = {placed.offset_x, placed.offset_y, levels, g.dither ? 1.0f : 0.0f};
  pass.lut = gradient_rows(fill);
  return std::nullopt;
}

// A pattern fill painted into a cleared slot by the effect paint kernel at full coverage.
SlotResult pattern_content(PassPlan &plan, const doc::Layer &layer, const doc::PatternFill &fill) {
  PlannedPass clear;
  clear.kind = PassKind::Clear;
  const Slot cleared = emit(plan, std::move(clear));
  const doc::Pattern *pattern = paintable_pattern(plan.document->patterns, fill.id, fill.name);
  // A pattern that cannot be painted leaves the layer's content transparent instead of failing the
  // plan.
  if (!pattern)
    return cleared;
  const compose::Placement placed = compose::pattern_transform(
      compose::mask_clip_rect(layer, plan.chunk), fill.link, fill.phase, fill.scale, fill.angle);
  const Slot painted = paint(plan, cleared, cleared, std::nullopt, PatternPaint{placed, pattern},
                             {color::BlendMode::Normal, 1.0f, 0, plan.chunk, plan.chunk}, 1.0f);
  if (!layer.mask && !layer.vector_mask)
    return painted;
  PlannedPass masked;
  masked.kind = PassKind::Mask;
  masked.inputs[0] = painted;
  masked.mask = mask_source(plan, layer);
  return emit(plan, std::move(masked));
}

} // namespace

// Plans a layer onto the backdrop and confines an artboard to its rectangle: the body is
// composited as usual, then only the part inside the rectangle is copied back, so the backdrop
// outside stays as it was.
SlotResult plan_layer(PassPlan &plan, const doc::Layer &base, std::span<const doc::Layer> clipped,
                      Slot backdrop) {
  const auto *group = std::get_if<doc::GroupContent>(&base.content);
  if (!group || !group->artboard)
    return plan_layer_body(plan, base, clipped, backdrop);
  const geom::IntRect area = intersect(group->artboard->rect, plan.chunk);
  if (area.empty())
    return backdrop;
  // One use of the backdrop goes to the body, the other to the final copy.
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
    // The background blend reads the backdrop as well. The body then starts from the blended slot,
    // so the use meant for it is released right after.
    take(plan, backdrop);
    start = emit(plan, std::move(over));
    release(plan, backdrop);
  }
  auto body = plan_layer_body(plan, base, clipped, start);
  if (!body)
    return body;
  return copy_rect_into(plan, backdrop, *body, area);
}

// Vector and feathered masks are rendered to a coverage surface for this chunk, which the source
// owns; a plain mask is referenced in the document, with its own density. Returns nullopt when
// nothing masks the layer.
std::optional<MaskSource> mask_source(const PassPlan &plan, const doc::Layer &layer) {
  if (layer.vector_mask || compose::has_feathered_mask(layer)) {
    auto coverage =
        std::make_shared<const raster::Surface>(compose::compute_mask_coverage(layer, plan.chunk));
    const std::vector<float> d = raster::default_pixel_f32(*coverage);
    MaskSource source;
    source.key = layer.id;
    // The computed coverage is used as it is, with no density scaling on top.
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
  // Outside its tiles the mask takes its default pixel; with none to read it hides nothing.
  source.default_value = d.empty() ? 1.0f : d[0];
  return source;
}

// Renders a layer's own pixels with its mask applied, before opacity, blend mode and backdrop come
// in. A group's children are composited over a cleared slot, which isolates them from what lies
// below the group.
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
    // The cached rendering counts only while the fill it was made from equals the current one; an
    // outdated cache is ignored.
    const bool cached = layer.fill_cache && layer.fill_cache->first == fill->fill;
    // Returns before `pass` is emitted, since pattern_content emits its own passes and applies the
    // mask itself.
    if (!cached && plan.mode != color::ColorMode::Cmyk &&
        std::holds_alternative<doc::PatternFill>(fill->fill))
      return pattern_content(plan, layer, std::get<doc::PatternFill>(fill->fill));
    if (cached) {
      content_from_layer_surface(pass, layer.id, layer.fill_cache->second);
    } else if (plan.mode == color::ColorMode::Cmyk) {
      // The cache is tried first, so a CMYK fill fails only when it has no current cached
      // rendering.
      return reason("native CMYK fill (composited on the CPU)");
    } else if (const auto *solid = std::get_if<doc::SolidFill>(&fill->fill)) {
      const color::Rgb rgb = color::to_display_rgb(solid->color);
      pass.color = {rgb[0], rgb[1], rgb[2], solid->color.alpha};
    } else if (std::holds_alternative<doc::GradientFill>(fill->fill)) {
      if (auto why = gradient_content(plan, layer, fill->fill, pass))
        return reason(*why);
    } else {
      return pattern_content(plan, layer, std::get<doc::PatternFill>(fill->fill));
    }
  } else if (const raster::Surface *surface = compose::layer_content_surface(layer)) {
    content_from_layer_surface(pass, layer.id, *surface);
  }
  return emit(plan, std::move(pass));
}

} // namespace gpu::plan
