#pragma once
// Painting an effect: a colour, gradient or pattern laid through a strength list into a buffer
// of straight-alpha RGBA pixels (display RGB) over a rectangle, with a blend mode and an opacity.
// Pixel i of the buffer lies at (rect.x0 + i mod w, rect.y0 + i div w). A pixel whose strength
// times opacity is not above 0 stays unchanged; every other pixel becomes the composite of the
// source over it. The strength list must hold at least as many values as the buffer has pixels.
// Nothing fails: a pattern the render context cannot provide paints nothing.

#include "compose/pattern_sample.hpp"
#include "compose/psblend.hpp"
#include "compose/render_context.hpp"
#include "doc/effects.hpp"
#include "geom/rect.hpp"

#include <span>
#include <string_view>
#include <utility>

namespace compose::effects {

using Origin = std::pair<double, double>;

// The colour through the strength.
void paint_color(std::span<psblend::Pixel> buffer, std::span<const float> strength,
                 const color::Color &colour, color::BlendMode blend, float opacity);

// `frame` is the rectangle a gradient spans; `origin` anchors a pattern.
void paint(std::span<psblend::Pixel> buffer, std::span<const float> strength,
           const doc::FxPaint &paint, const geom::IntRect &frame, Origin origin,
           const geom::IntRect &rect, color::BlendMode blend, float opacity,
           RenderContext &context);

// A glow with its own paint, blend, opacity and range; a gradient runs along the strength.
void paint_glow(std::span<psblend::Pixel> buffer, std::span<const float> strength,
                const doc::Glow &glow, const geom::IntRect &frame, Origin origin,
                const geom::IntRect &rect, RenderContext &context);

void paint_pattern(std::span<psblend::Pixel> buffer, std::span<const float> strength,
                   RenderContext &context, std::string_view name, std::string_view id,
                   const Placement &placement, const geom::IntRect &rect, color::BlendMode blend,
                   float opacity);

// A gradient laid over `frame` in the gradient's own style, angle, scale and offset.
void paint_gradient(std::span<psblend::Pixel> buffer, std::span<const float> strength,
                    const doc::Gradient &gradient, const geom::IntRect &frame,
                    const geom::IntRect &rect, color::BlendMode blend, float opacity);

} // namespace compose::effects
