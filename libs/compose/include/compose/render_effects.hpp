#pragma once
// The second stage of drawing a layer style: one layer with its effects composited onto the
// pixels beneath it. Each effect is painted through its maps (compose/fx_maps.hpp) with its
// colour, gradient or pattern, blend mode and opacity, in a fixed order: shadows and glows
// beneath the layer, overlays, satin, inner glows and inner shadows inside it, strokes and
// bevels, then the merge in the layer's blend mode and the layer's opacity. Among effects of one
// kind the first listed ends on top.
//
// Pixel buffers are straight-alpha RGBA floats in display RGB, row by row over their rectangle.
// Runs for the caller (it may spread pixel loops over the worker pool with the caller's
// compositor flags) and keeps no state; several calls may run at once on different buffers.

#include "compose/fx_maps.hpp"
#include "compose/psblend.hpp"
#include "compose/render_context.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"

#include <optional>
#include <span>

namespace compose {

using Pixel = psblend::Pixel;

// A pixel buffer over a rectangle; `pixels` holds width x height entries.
template <class P> struct PixelRect {
  std::span<P> pixels;
  geom::IntRect rect;
};

// The stroke of a shape layer rendered on its own over the layer rectangle, with the layer mask's
// coverage as optional weights; the layer pixels then hold the unmasked fill.
struct VectorStroke {
  std::span<const Pixel> pixels;
  std::optional<std::span<const float>> weights;
};

// `backdrop` is read and overwritten with the layer and its effects composited over it. `maps`
// were built for this layer and style; `frame` is the layer's reference rectangle.
void render_effects(const doc::Layer &layer, PixelRect<const Pixel> pixels,
                    PixelRect<Pixel> backdrop, const FxMaps &maps, const geom::IntRect &frame,
                    RenderContext &context, const std::optional<VectorStroke> &stroke);

// The style is on and at least one of its items is enabled.
[[nodiscard]] bool has_enabled_effect(const doc::Layer &layer);

// The style is on and moving or resizing the layer changes the effects beyond a shift.
[[nodiscard]] bool effects_depend_on_bounds(const doc::Layer &layer);

} // namespace compose
