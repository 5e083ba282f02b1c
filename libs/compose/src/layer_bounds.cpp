#include "compose/layer_bounds.hpp"

#include "compose/fx_maps.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/render_effects.hpp"

#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compose {
namespace {

std::int32_t sat32(double v) noexcept {
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

geom::IntRect unite(const geom::IntRect &a, const geom::IntRect &b) {
  if (a.empty())
    return b.empty() ? geom::IntRect{} : b;
  return b.empty() ? a : geom::int_rect_union(a, b);
}

geom::IntRect meet(const geom::IntRect &a, const geom::IntRect &b) {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  return r.empty() ? geom::IntRect{} : r;
}

geom::IntRect painted(const raster::Surface *surface) {
  return surface ? raster::content_bounds(*surface) : geom::IntRect{};
}

bool has_anchor(const doc::Path &path) {
  return std::ranges::any_of(path.subpaths, [](const doc::Subpath &s) { return !s.knots.empty(); });
}

geom::IntRect shape_bounds(const doc::Layer &layer, const doc::ShapeContent &shape,
                           const geom::IntRect &rect) {
  const geom::IntRect stored = painted(shape.cache ? &*shape.cache : nullptr);
  const bool stroked = shape.stroke && shape.stroke->width > 0 && shape.stroke->opacity > 0;
  const std::optional<geom::Rect> p = doc::path_bounds(shape.path);
  geom::IntRect path_part;
  if (p && (shape.fill || stroked)) {
    const double m = shape.stroke && shape.stroke->opacity > 0 ? std::ceil(shape.stroke->width) : 0;
    const geom::IntRect r{sat32(std::floor(p->x0) - m), sat32(std::floor(p->y0) - m),
                          sat32(std::ceil(p->x1) + m), sat32(std::ceil(p->y1) + m)};
    if (!r.empty())
      path_part = meet(r, rect);
  }
  const geom::IntRect current = unite(stored, path_part);
  const bool inside_only = !shape.stroke || !(shape.stroke->width > 0) ||
                           shape.stroke->align == doc::StrokeAlign::Inside;
  if (p && shape.fill && inside_only && !shape.path.inverted && has_anchor(shape.path) &&
      has_enabled_effect(layer)) {
    const geom::IntRect f{sat32(std::floor(p->x0)), sat32(std::floor(p->y0)),
                          sat32(std::floor(p->x1)), sat32(std::floor(p->y1))};
    if (!f.empty())
      return unite(current, f);
  }
  return current;
}

} // namespace

geom::IntRect layer_bounds(const doc::Layer &layer, const geom::IntRect &rect) {
  if (!layer.advanced.transparencyShapes &&
      (layer.advanced.knockout != doc::Knockout::None || has_enabled_effect(layer)))
    return rect;
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    if (group->artboard)
      return group->artboard->rect;
    geom::IntRect r;
    for (const doc::Layer &child : group->children)
      if (child.visible)
        r = unite(r, layer_bounds(child, rect));
    return r;
  }
  if (std::holds_alternative<doc::FillContent>(layer.content))
    return rect;
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    return {};
  if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content))
    return shape_bounds(layer, *shape, rect);
  return painted(layer_content_surface(layer));
}

std::optional<geom::IntRect> layer_render_bounds(const doc::Layer &layer,
                                                 const geom::IntRect &rect) {
  if (!content_transparent_outside_tiles(layer))
    return std::nullopt;
  geom::IntRect r;
  const auto *group = std::get_if<doc::GroupContent>(&layer.content);
  if (group && !group->artboard) {
    for (const doc::Layer &child : group->children) {
      if (!child.visible)
        continue;
      const std::optional<geom::IntRect> b = layer_render_bounds(child, rect);
      if (!b)
        return std::nullopt;
      r = unite(r, *b);
    }
  } else if (std::holds_alternative<doc::AdjustmentContent>(layer.content)) {
    return geom::IntRect{};
  } else {
    r = layer_bounds(layer, rect);
  }
  if (r.empty())
    return geom::IntRect{};
  const double m = has_enabled_effect(layer) ? effects_margin(layer) : 0;
  const geom::IntRect grown{sat32(r.x0 - m), sat32(r.y0 - m), sat32(r.x1 + m), sat32(r.y1 + m)};
  return meet(grown, rect);
}

std::optional<geom::IntRect> shape_path_pixel_bounds(const doc::Layer &layer) {
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  if (!shape)
    return std::nullopt;
  const std::optional<geom::Rect> p = doc::path_bounds(shape->path);
  if (!p)
    return std::nullopt;
  const geom::IntRect r{sat32(std::floor(p->x0)), sat32(std::floor(p->y0)),
                        sat32(std::floor(p->x1)), sat32(std::floor(p->y1))};
  if (r.empty())
    return std::nullopt;
  return r;
}

bool blend_if_active(const doc::Layer &layer, color::ColorMode mode) {
  using color::ColorMode;
  if (mode != ColorMode::Grayscale && mode != ColorMode::Rgb && mode != ColorMode::Duotone)
    return false;
  return !doc::blend_if_is_default(layer.blend_if);
}

std::optional<std::array<float, 3>> channel_include_weights(const doc::Layer &layer,
                                                            color::ColorMode mode) {
  using color::ColorMode;
  const std::uint32_t e = layer.excluded_channels;
  if (e == 0)
    return std::nullopt;
  std::array<float, 3> w{1, 1, 1};
  if (mode == ColorMode::Grayscale || mode == ColorMode::Duotone) {
    const float g = (e & 1) ? 0.0f : 1.0f;
    w = {g, g, g};
  } else if (mode == ColorMode::Rgb) {
    for (int k = 0; k < 3; ++k)
      w[k] = (e >> k) & 1 ? 0.0f : 1.0f;
  } else {
    return std::nullopt;
  }
  if (w == std::array<float, 3>{1, 1, 1})
    return std::nullopt;
  return w;
}

bool effects_position_independent(std::span<const doc::Effect> items) {
  for (const doc::Effect &e : items) {
    if (!doc::effect_enabled(e))
      continue;
    if (const auto *s = std::get_if<doc::DropShadow>(&e); s && s->fx.noise > 0)
      return false;
    if (const auto *s = std::get_if<doc::InnerShadow>(&e); s && s->fx.noise > 0)
      return false;
    for (const doc::Glow *g :
         {std::get_if<doc::OuterGlow>(&e) ? &std::get<doc::OuterGlow>(e).fx : nullptr,
          std::get_if<doc::InnerGlow>(&e) ? &std::get<doc::InnerGlow>(e).fx : nullptr})
      if (g && (g->noise > 0 || g->technique != doc::GlowTechnique::Softer))
        return false;
    if (const auto *s = std::get_if<doc::Stroke>(&e);
        s && std::holds_alternative<doc::Gradient>(s->fx.paint))
      return false;
    if (const auto *b = std::get_if<doc::BevelEmboss>(&e);
        b && b->fx.technique != doc::BevelTechnique::Smooth)
      return false;
  }
  return true;
}

bool plan_layer_effects_query(const doc::Layer &layer, std::span<const doc::Layer> clipped) {
  const doc::AdvancedBlending &a = layer.advanced;
  if (a == doc::AdvancedBlending{})
    return false;
  if (a.knockout != doc::Knockout::None)
    return true;
  if (!a.blendClipped && !std::holds_alternative<doc::AdjustmentContent>(layer.content) &&
      std::ranges::any_of(clipped, [](const doc::Layer &l) { return l.visible; }))
    return true;
  const bool effects = has_enabled_effect(layer);
  if (effects && (a.blendInterior || !a.transparencyShapes))
    return true;
  if (!effects)
    return false;
  if (a.layerMaskHidesEffects && layer.mask && layer.mask->enabled)
    return true;
  return a.vectorMaskHidesEffects && layer.vector_mask && layer.vector_mask->enabled;
}

} // namespace compose
