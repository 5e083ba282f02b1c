#include "compose/layer_contribution.hpp"

#include "compose/adjust.hpp"
#include "compose/effects_cache.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/layer_stack.hpp"
#include "compose/pixel_ops.hpp"
#include "compose/render_effects.hpp"
#include "compose/text_gamma.hpp"

#include "color/mode_conversion.hpp"

#include <algorithm>

namespace compose {
namespace {

using color::BlendMode;

bool any_visible(std::span<const doc::Layer> layers) {
  return std::ranges::any_of(layers, [](const doc::Layer &l) { return l.visible; });
}

float layer_gamma(const doc::Layer &layer) {
  return std::holds_alternative<doc::TextContent>(layer.content) ? text_blending_gamma() : 1.0f;
}

color::RgbF rgb_of(const Pixel &p) { return {p[0], p[1], p[2]}; }

// h, the layer's opacity times its fill.
float layer_weight(const doc::Layer &layer) {
  return unit_weight(layer.opacity) * unit_weight(layer.fill_opacity);
}

// The weight per pixel: h times the coverage, or h where there is none.
std::vector<float> weights(const doc::Layer &layer, const geom::IntRect &rect, std::size_t n,
                           CompositeContext &context) {
  const float h = layer_weight(layer);
  std::vector<float> w(n, h);
  if (const auto c = layer_coverage(layer, rect, context))
    for (std::size_t i = 0; i < n && i < c->size(); ++i)
      w[i] = h * (*c)[i];
  return w;
}

// Moves each pixel's colour towards the mode's blend with the adjusted colour by its weight.
void mix_adjusted(RgbaImage &pixels, const RgbaImage &adjusted, BlendMode mode,
                  std::span<const float> w) {
  const std::size_t n = std::min({pixels.pixels.size(), adjusted.pixels.size(), w.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (!(w[i] > 0))
      continue;
    Pixel &t = pixels.pixels[i];
    const color::RgbF x = psblend::blend_rgb(mode, rgb_of(t), rgb_of(adjusted.pixels[i]));
    for (int k = 0; k < 3; ++k)
      t[k] += w[i] * (x[k] - t[k]);
  }
}

bool pass_through(const doc::Layer &layer, const doc::GroupContent &group, bool visible_clip) {
  if (layer.blend != BlendMode::PassThrough || !(layer.fill_opacity >= 1) || effects_active(layer))
    return false;
  const bool adjustment_child = std::ranges::any_of(group.children, [](const doc::Layer &c) {
    return c.visible && std::holds_alternative<doc::AdjustmentContent>(c.content);
  });
  return !(visible_clip && adjustment_child);
}

// The premultiplied difference the clipped layers make to a pass-through group, added onto the
// tile (`before` is the tile before the group's children).
void add_clipped_difference(const doc::Layer &layer, std::span<const doc::Layer> clipped,
                            const RgbaImage &before, RgbaImage &tile, CompositeContext &context) {
  std::optional<RgbaImage> own = layer_pixels(layer, tile.rect, context);
  if (!own)
    return;
  const RgbaImage without = *own;
  composite_clipped_layers(clipped, *own, context);
  const float h = layer_weight(layer);
  RgbaImage a = before;
  blend_into(a, without.pixels, BlendMode::Normal, h, 1);
  RgbaImage bw = before;
  blend_into(bw, own->pixels, BlendMode::Normal, h, 1);
  for (std::size_t i = 0; i < tile.pixels.size(); ++i) {
    Pixel &t = tile.pixels[i];
    const Pixel &pa = a.pixels[i], &pb = bw.pixels[i];
    const float v = std::clamp(pb[3] - pa[3] + t[3], 0.0f, 1.0f);
    if (!(v > 0)) {
      t = {0, 0, 0, 0};
      continue;
    }
    for (int k = 0; k < 3; ++k)
      t[k] = std::clamp((pb[3] * pb[k] - pa[3] * pa[k] + t[3] * t[k]) / v, 0.0f, 1.0f);
    t[3] = v;
  }
}

void render_pass_through(const doc::Layer &layer, const doc::GroupContent &group,
                         std::span<const doc::Layer> clipped, RgbaImage &tile,
                         CompositeContext &context, bool isolated) {
  const bool visible_clip = any_visible(clipped);
  const float h = layer_weight(layer);
  const bool reduced = h < 1 || layer.mask || layer.vector_mask;
  std::optional<RgbaImage> before;
  if (visible_clip || reduced)
    before = tile;
  composite_layers(group.children, tile, context, false, isolated);
  if (reduced) {
    const std::vector<float> d = weights(layer, tile.rect, tile.pixels.size(), context);
    for (std::size_t i = 0; i < tile.pixels.size(); ++i) {
      Pixel &t = tile.pixels[i];
      const Pixel &b = before->pixels[i];
      const float f = (1 - d[i]) * b[3], g = d[i] * t[3];
      if (!(f + g > 0)) {
        t = {0, 0, 0, 0};
        continue;
      }
      for (int k = 0; k < 3; ++k)
        t[k] = (f * b[k] + g * t[k]) / (f + g);
      t[3] = f + g;
    }
  }
  if (visible_clip)
    add_clipped_difference(layer, clipped, *before, tile, context);
}

// The layer and its effects composited onto `target` (over the same rectangle). A stroked shape
// brings its fill and its stroke apart: the clipped layers go onto the fill only, and the effects
// renderer lays the stroke over them.
void composite_effects(const doc::Layer &layer, std::span<const doc::Layer> clipped,
                       RgbaImage &target, CompositeContext &context) {
  const std::optional<doc::Layer> copy = effects_layer(layer);
  const doc::Layer &e = copy ? *copy : layer;
  const std::optional<Coverage> hide = hiding_coverage(layer, target.rect, context);
  std::optional<RgbaImage> before;
  if (hide)
    before = target;
  std::optional<StrokedShapePixels> stroked = stroked_shape_pixels(e, target.rect, context);
  RgbaImage pixels =
      stroked ? std::move(stroked->fill)
              : layer_pixels(e, target.rect, context).value_or(new_rgba_image(target.rect));
  composite_clipped_layers(clipped, pixels, context);
  std::optional<VectorStroke> stroke;
  if (stroked) {
    stroke = VectorStroke{stroked->stroke.pixels, std::nullopt};
    if (stroked->coverage)
      stroke->weights = std::span<const float>(*stroked->coverage);
  }
  const std::shared_ptr<const FxMaps> maps = cached_layer_effects(e, target.rect, context);
  render_effects(e, {pixels.pixels, pixels.rect}, {target.pixels, target.rect}, *maps,
                 effects_reference_bounds(e, context.canvas), *context.pattern_cache, stroke);
  if (hide)
    for (std::size_t i = 0; i < target.pixels.size() && i < hide->size(); ++i)
      if ((*hide)[i] < 1)
        target.pixels[i] =
            mix_premultiplied(before->pixels[i], target.pixels[i], std::max((*hide)[i], 0.0f));
}

// A stroked shape without effects but with visible clipped layers: the clipped layers onto its
// fill, its stroke laid over them, then its masks; none for any other layer.
std::optional<RgbaImage> stroked_shape_with_clips(const doc::Layer &layer,
                                                  std::span<const doc::Layer> clipped,
                                                  const geom::IntRect &rect,
                                                  CompositeContext &context) {
  if (!any_visible(clipped))
    return std::nullopt;
  std::optional<StrokedShapePixels> parts = stroked_shape_pixels(layer, rect, context);
  if (!parts)
    return std::nullopt;
  RgbaImage pixels = std::move(parts->fill);
  composite_clipped_layers(clipped, pixels, context);
  const std::size_t n = std::min(pixels.pixels.size(), parts->stroke.pixels.size());
  for (std::size_t i = 0; i < n; ++i)
    pixels.pixels[i] =
        psblend::composite(BlendMode::Normal, pixels.pixels[i], parts->stroke.pixels[i], 1);
  if (parts->coverage)
    multiply_alpha(pixels, *parts->coverage);
  return pixels;
}

} // namespace

void adjust_pixels(const doc::Adjustment &adjustment, RgbaImage &pixels,
                   const CompositeContext &context) {
  apply_adjustment_to_pixels(
      adjustment, PixelRun::of(pixels),
      {context.gamma_mode, context.gamma, static_cast<std::uint8_t>(context.sample)},
      static_cast<std::uint8_t>(context.mode));
}

void render_layer_unit(const doc::Layer &layer, std::span<const doc::Layer> clipped,
                       RgbaImage &tile, CompositeContext &context, bool isolated) {
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content); group && group->artboard)
    render_artboard(layer, *group->artboard, clipped, tile, context, isolated);
  else
    render_layer_onto(layer, clipped, tile, context, isolated);
}

void render_layer_onto(const doc::Layer &layer, std::span<const doc::Layer> clipped,
                       RgbaImage &tile, CompositeContext &context, bool isolated) {
  if (!(clipped.size() > 0 && effects_active(layer)) && layer_misses_rect(layer, tile.rect))
    return;
  const bool visible_clip = any_visible(clipped);
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content);
      group && pass_through(layer, *group, visible_clip)) {
    render_pass_through(layer, *group, clipped, tile, context, isolated);
    return;
  }
  if (const auto *adj = std::get_if<doc::AdjustmentContent>(&layer.content)) {
    RgbaImage adjusted = tile;
    adjust_pixels(adj->adjustment, adjusted, context);
    composite_clipped_layers(clipped, adjusted, context);
    mix_adjusted(tile, adjusted, layer.blend,
                 weights(layer, tile.rect, tile.pixels.size(), context));
    return;
  }
  if (effects_active(layer)) {
    composite_effects(layer, clipped, tile, context);
    return;
  }
  std::optional<RgbaImage> pixels = stroked_shape_with_clips(layer, clipped, tile.rect, context);
  float gamma = 1;
  if (!pixels) {
    pixels = layer_pixels(layer, tile.rect, context);
    if (!pixels)
      return;
    composite_clipped_layers(clipped, *pixels, context);
    gamma = layer_gamma(layer);
  }
  const float opacity = unit_weight(layer.opacity);
  const float fill = unit_weight(layer.fill_opacity);
  if (fill >= 1 || !is_fill_special(layer.blend)) {
    blend_into(tile, pixels->pixels, layer.blend, opacity * fill, gamma);
    return;
  }
  for (std::size_t i = 0; i < tile.pixels.size(); ++i)
    if (pixels->pixels[i][3] > 0)
      tile.pixels[i] = composite_pixel_with_fill(layer.blend, tile.pixels[i], pixels->pixels[i],
                                                 opacity, fill, gamma);
}

void render_artboard(const doc::Layer &group, const doc::Artboard &artboard,
                     std::span<const doc::Layer> clipped, RgbaImage &tile,
                     CompositeContext &context, bool isolated) {
  const geom::IntRect &t = tile.rect;
  const geom::IntRect cut{std::max(t.x0, artboard.rect.x0), std::max(t.y0, artboard.rect.y0),
                          std::min(t.x1, artboard.rect.x1), std::min(t.y1, artboard.rect.y1)};
  if (cut.empty())
    return;
  RgbaImage w = new_rgba_image(cut);
  const std::size_t tw = tile.width(), cw = w.width();
  const auto offset = [&](std::size_t row) {
    return static_cast<std::size_t>(cut.y0 - t.y0 + static_cast<std::int64_t>(row)) * tw +
           static_cast<std::size_t>(cut.x0 - t.x0);
  };
  for (std::size_t row = 0; row < w.height(); ++row)
    std::copy_n(tile.pixels.begin() + static_cast<std::ptrdiff_t>(offset(row)), cw,
                w.pixels.begin() + static_cast<std::ptrdiff_t>(row * cw));
  std::optional<Pixel> background = Pixel{1, 1, 1, 1};
  if (std::holds_alternative<doc::ArtboardBlack>(artboard.background))
    background = Pixel{0, 0, 0, 1};
  else if (std::holds_alternative<doc::ArtboardTransparent>(artboard.background))
    background.reset();
  else if (const auto *c = std::get_if<doc::Color>(&artboard.background)) {
    const color::Rgb rgb = color::to_display_rgb(*c);
    if (c->alpha > 0)
      background = Pixel{rgb[0], rgb[1], rgb[2], c->alpha};
    else
      background.reset();
  }
  if (background) {
    const std::vector<Pixel> fill(w.pixels.size(), *background);
    blend_into(w, fill, BlendMode::Normal, 1, 1);
  }
  render_layer_onto(group, clipped, w, context, isolated);
  for (std::size_t row = 0; row < w.height(); ++row)
    std::copy_n(w.pixels.begin() + static_cast<std::ptrdiff_t>(row * cw), cw,
                tile.pixels.begin() + static_cast<std::ptrdiff_t>(offset(row)));
}

void composite_clipped_layers(std::span<const doc::Layer> clipped, RgbaImage &base,
                              CompositeContext &context) {
  std::optional<RgbaImage> original;
  if (std::ranges::any_of(clipped, [](const doc::Layer &l) {
        return l.visible && l.advanced.knockout != doc::Knockout::None;
      }))
    original = base;
  for (const doc::Layer &layer : clipped) {
    if (!layer.visible)
      continue;
    if (layer.advanced.knockout == doc::Knockout::None || !original) {
      render_clipped_layer_atop(layer, base, context);
      continue;
    }
    const std::vector<float> c = knockout_coverage(layer, base.rect, context);
    if (c.size() != base.pixels.size()) {
      render_clipped_layer_atop(layer, base, context);
      continue;
    }
    const RgbaImage p = base;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c[i] > 0) {
        const float alpha = base.pixels[i][3];
        base.pixels[i] =
            mix_premultiplied(base.pixels[i], original->pixels[i], std::min(c[i], 1.0f));
        base.pixels[i][3] = std::min(base.pixels[i][3], alpha);
      }
    const float opacity = unit_weight(layer.opacity);
    std::optional<RgbaImage> q;
    if (opacity < 1)
      q = base;
    render_clipped_layer_atop(layer, base, context);
    if (q)
      restore_knockout_opacity(base, p, *q, c, opacity);
  }
}

void render_clipped_layer_atop(const doc::Layer &layer, RgbaImage &base,
                               CompositeContext &context) {
  const ChannelBlendIf options(layer, base, context);
  if (const auto *adj = std::get_if<doc::AdjustmentContent>(&layer.content)) {
    RgbaImage adjusted = base;
    adjust_pixels(adj->adjustment, adjusted, context);
    mix_adjusted(base, adjusted, layer.blend,
                 weights(layer, base.rect, base.pixels.size(), context));
  } else if (effects_active(layer)) {
    RgbaImage opaque = base;
    for (Pixel &p : opaque.pixels)
      p[3] = 1;
    composite_effects(layer, {}, opaque, context);
    for (std::size_t i = 0; i < base.pixels.size(); ++i)
      if (base.pixels[i][3] > 0)
        for (int k = 0; k < 3; ++k)
          base.pixels[i][k] = opaque.pixels[i][k];
  } else if (const auto pixels = layer_pixels(layer, base.rect, context)) {
    const float gamma = layer_gamma(layer);
    const float weight = layer_weight(layer);
    for (std::size_t i = 0; i < base.pixels.size() && i < pixels->pixels.size(); ++i) {
      Pixel &b = base.pixels[i];
      if (!(b[3] > 0))
        continue;
      const Pixel r = psblend::composite_gamma(layer.blend, {b[0], b[1], b[2], 1},
                                               pixels->pixels[i], weight, gamma);
      b = {r[0], r[1], r[2], b[3]};
    }
  }
  options.finish(layer, base, context);
}

} // namespace compose
