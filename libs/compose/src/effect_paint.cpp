#include "compose/effect_paint.hpp"

#include "compose/gradient_geometry.hpp"
#include "pixel_bands.hpp"

#include "color/mode_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace compose::effects {

namespace {

using psblend::Pixel;

struct PixelPos {
  float x, y;
};

// Document pixel of buffer index i.
PixelPos pixel_pos(const geom::IntRect &rect, std::size_t i) {
  const auto w = static_cast<std::size_t>(std::max<std::int64_t>(rect.width(), 1));
  return {static_cast<float>(rect.x0 + static_cast<std::int64_t>(i % w)),
          static_cast<float>(rect.y0 + static_cast<std::int64_t>(i / w))};
}

std::size_t paintable(std::span<Pixel> buffer, std::span<const float> strength) {
  return std::min(buffer.size(), strength.size());
}

// Composites source(i, k) over every pixel with k = strength * opacity above 0.
template <class Source>
void blend_through(std::span<Pixel> buffer, std::span<const float> strength, float opacity,
                   color::BlendMode blend, Source &&source) {
  detail::for_pixel_bands(paintable(buffer, strength), [&](std::size_t i) {
    const float k = strength[i] * opacity;
    if (!(k > 0.0f))
      return;
    buffer[i] = psblend::composite(blend, buffer[i], source(i, k), 1.0f);
  });
}

} // namespace

void paint_color(std::span<Pixel> buffer, std::span<const float> strength,
                 const color::Color &colour, color::BlendMode blend, float opacity) {
  const color::Rgb rgb = color::to_display_rgb(colour);
  blend_through(buffer, strength, opacity, blend, [&](std::size_t, float k) {
    return Pixel{rgb[0], rgb[1], rgb[2], k};
  });
}

void paint_gradient(std::span<Pixel> buffer, std::span<const float> strength,
                    const doc::Gradient &gradient, const geom::IntRect &frame,
                    const geom::IntRect &rect, color::BlendMode blend, float opacity) {
  const DisplayStops stops = display_stops(gradient);
  const GradientPlacement at = gradient_endpoints(
      gradient.style,
      {gradient.angle, gradient.scale, gradient.offset.first, gradient.offset.second}, frame);
  blend_through(buffer, strength, opacity, blend, [&](std::size_t i, float k) {
    const PixelPos p = pixel_pos(rect, i);
    const float t = gradient_t(gradient.style, at.angle, at.scale, gradient.reverse, at.offset_x,
                               at.offset_y, frame, p.x + 0.5f, p.y + 0.5f);
    const auto c = sample_stops(stops, t);
    return Pixel{c[0], c[1], c[2], k * c[3]};
  });
}

void paint_pattern(std::span<Pixel> buffer, std::span<const float> strength, RenderContext &context,
                   std::string_view name, std::string_view id, const Placement &placement,
                   const geom::IntRect &rect, color::BlendMode blend, float opacity) {
  const std::shared_ptr<const Tile> tile = pattern_tile(context, id, name);
  if (!tile)
    return;
  const auto w = static_cast<std::size_t>(std::max<std::int64_t>(rect.width(), 1));
  blend_through(buffer, strength, opacity, blend, [&](std::size_t i, float k) {
    const auto [u, v] =
        placement.tile_point(static_cast<double>(rect.x0) + static_cast<double>(i % w) + 0.5,
                             static_cast<double>(rect.y0) + static_cast<double>(i / w) + 0.5);
    const auto s = pattern_sample(*tile, u, v);
    return Pixel{s[0], s[1], s[2], k * s[3]};
  });
}

void paint(std::span<Pixel> buffer, std::span<const float> strength, const doc::FxPaint &fx_paint,
           const geom::IntRect &frame, Origin origin, const geom::IntRect &rect,
           color::BlendMode blend, float opacity, RenderContext &context) {
  if (const auto *colour = std::get_if<color::Color>(&fx_paint)) {
    paint_color(buffer, strength, *colour, blend, opacity);
  } else if (const auto *gradient = std::get_if<doc::Gradient>(&fx_paint)) {
    paint_gradient(buffer, strength, *gradient, frame, rect, blend, opacity);
  } else if (const auto *pattern = std::get_if<doc::FxPatternPaint>(&fx_paint)) {
    const Placement placement = anchored_placement({0.0f, 0.0f}, true, origin, pattern->scale);
    paint_pattern(buffer, strength, context, pattern->name, pattern->id, placement, rect, blend,
                  opacity);
  }
}

void paint_glow(std::span<Pixel> buffer, std::span<const float> strength, const doc::Glow &glow,
                const geom::IntRect &frame, Origin origin, const geom::IntRect &rect,
                RenderContext &context) {
  const auto *gradient = std::get_if<doc::Gradient>(&glow.paint);
  if (!gradient) {
    paint(buffer, strength, glow.paint, frame, origin, rect, glow.common.blend, glow.common.opacity,
          context);
    return;
  }
  const DisplayStops stops = display_stops(*gradient);
  const float d = std::clamp(glow.range, 0.01f, 1.0f);
  const float gain = std::isfinite(glow.range) ? 1.0f / (d * d) : 1.0f;
  const float opacity = glow.common.opacity;
  detail::for_pixel_bands(paintable(buffer, strength), [&](std::size_t i) {
    const float s = strength[i];
    const float k = std::min(s * gain, 1.0f) * opacity;
    if (!(k > 0.0f))
      return;
    // Full strength samples the gradient's end, the fading rim its start.
    const auto c = sample_stops(stops, std::clamp(s, 0.0f, 1.0f));
    buffer[i] =
        psblend::composite(glow.common.blend, buffer[i], Pixel{c[0], c[1], c[2], k * c[3]}, 1.0f);
  });
}

} // namespace compose::effects
