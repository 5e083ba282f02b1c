#pragma once
// Putting one layer onto a tile: a pass-through group's children straight onto the backdrop, an
// adjustment layer's adjusted copy of the backdrop, a layer with effects through the effects
// renderer, a plain layer through the blend operators; inside each, the layers clipped to it
// that blend as a group with it. Runs inside one tile's work, as compose/layer_stack.hpp.

#include "compose/render_context_state.hpp"
#include "compose/rgba_image.hpp"
#include "doc/layer.hpp"

#include <span>

namespace compose {

// The layer as one unit (a group with an artboard through `render_artboard`).
void render_layer_unit(const doc::Layer &layer, std::span<const doc::Layer> clipped,
                       RgbaImage &tile, CompositeContext &context, bool isolated);

void render_layer_onto(const doc::Layer &layer, std::span<const doc::Layer> clipped,
                       RgbaImage &tile, CompositeContext &context, bool isolated);

void render_artboard(const doc::Layer &group, const doc::Artboard &artboard,
                     std::span<const doc::Layer> clipped, RgbaImage &tile,
                     CompositeContext &context, bool isolated);

// The visible clipped layers onto their base's own pixels.
void composite_clipped_layers(std::span<const doc::Layer> clipped, RgbaImage &base,
                              CompositeContext &context);

// One clipped layer onto its base's pixels; the base keeps its alpha everywhere.
void render_clipped_layer_atop(const doc::Layer &layer, RgbaImage &base, CompositeContext &context);

// The adjustment applied to a copy of composited pixels.
void adjust_pixels(const doc::Adjustment &adjustment, RgbaImage &pixels,
                   const CompositeContext &context);

} // namespace compose
