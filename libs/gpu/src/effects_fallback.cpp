/*
 * Decides whether layer effects must leave the GPU path, and says why in words. The device's float
 * targets are checked first, then each layer's size and effects, then the patterns of the planned
 * passes; the first reason found is returned, and no value means the GPU can go ahead. vector_flag
 * is a separate query that steers which fields a stroke reads.
 */
#include "gpu/effects_fallback.hpp"

#include "gpu/effect_program.hpp"

#include "doc/effects.hpp"
#include "doc/shape_content.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace gpu::fx {
namespace {

bool nothing_outside(const doc::ShapeContent &shape) {
  // The negated comparison makes a NaN width count as no stroke.
  return !shape.stroke || !(shape.stroke->width > 0) ||
         shape.stroke->align == doc::StrokeAlign::Inside;
}

bool has_knot(const doc::Path &path) {
  for (const doc::Subpath &subpath : path.subpaths)
    if (!subpath.knots.empty())
      return true;
  return false;
}

// The sides are computed in 64 bits, since edges at -2000000000 and 2000000000 lie further apart
// than 32 bits can hold. A side equal to the limit still passes.
bool oversized(const geom::IntRect &r, std::uint32_t limit) {
  const auto wide = static_cast<std::int64_t>(r.x1) - r.x0;
  const auto high = static_cast<std::int64_t>(r.y1) - r.y0;
  return (wide > 0 && wide > limit) || (high > 0 && high > limit);
}

// Noise is painted by the CPU renderer alone; only shadows and glows carry it.
bool has_noise(const doc::Effect &effect) {
  return std::visit(
      [](const auto &item) {
        // The check is made at compile time, so effect types without a noise member simply answer
        // false.
        if constexpr (requires { item.fx.noise; })
          return item.fx.noise > 0;
        else
          return false;
      },
      effect);
}

// A map step's table is bound as one texture row of 4096 values.
bool blur_too_wide(const doc::Document &document, const doc::Effect &effect) {
  // The vector flag and the origin can be fixed here because they only change a stroke's field
  // codes and a texture's placement, never the length of a table.
  const PreparedEffect program =
      prepare_effect(effect, document.global_light.angle, document.global_light.altitude, false,
                     document.patterns, {0.0, 0.0});
  return std::ranges::any_of(program.steps, [](const MapStep &step) {
    return step.table && step.table->size() > kLutWidth;
  });
}

std::optional<std::string> layer_reason(const EffectLimits &limits, const doc::Document &document,
                                        const EffectLayer &entry, const EffectReach &reach) {
  const doc::Layer &layer = *entry.layer;
  if (oversized(entry.region, limits.whole_layer_limit)) {
    // Signed arithmetic lets the room go negative when a page exceeds the texture side. With a
    // side of 16384 and pages of 512 the room is 15872, so a reach of up to 7936 on both sides
    // fits.
    const std::int64_t room = static_cast<std::int64_t>(limits.max_texture_side) -
                              static_cast<std::int64_t>(limits.page_size);
    if (2 * static_cast<std::int64_t>(reach(document, layer)) > room)
      return fmt::format("effects of `{}` reach too far to build per page", layer.name);
  }
  for (const doc::Effect &effect : layer.effects.items) {
    // A disabled effect can't force the fallback, even if it has noise.
    if (!doc::effect_enabled(effect))
      continue;
    if (has_noise(effect))
      return fmt::format("effect noise on `{}` uses the CPU path", layer.name);
    if (blur_too_wide(document, effect))
      return fmt::format("effect blur on `{}` too wide for the GPU path", layer.name);
  }
  return std::nullopt;
}

} // namespace

// True for shape layers except a plain filled outline: a fill, no stroke showing outside, at least
// one knot and no inversion. Layers that aren't shapes give false.
bool vector_flag(const doc::Layer &layer) {
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  if (!shape)
    return false;
  const bool filled_outline =
      shape->fill && nothing_outside(*shape) && has_knot(shape->path) && !shape->path.inverted;
  return !filled_outline;
}

std::optional<std::string> effects_fallback_reason(const EffectLimits &limits,
                                                   const doc::Document &document,
                                                   std::span<const EffectLayer> layers,
                                                   std::span<const PlannedPass> passes,
                                                   const EffectReach &reach) {
  // Without layers the missing capability doesn't matter, and the passes are still checked.
  if (!limits.float_map_targets && !layers.empty())
    return std::string("layer effects need float effect-map render targets, which this GPU lacks");
  for (const EffectLayer &entry : layers)
    if (auto why = layer_reason(limits, document, entry, reach))
      return why;
  for (const PlannedPass &pass : passes)
    if (pass.pattern && (pass.pattern->width > limits.max_texture_side ||
                         pass.pattern->height > limits.max_texture_side))
      return fmt::format("pattern `{}` larger than the GPU texture limit", pass.pattern->name);
  return std::nullopt;
}

} // namespace gpu::fx
