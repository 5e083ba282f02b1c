#pragma once
// What the layer-stack compositor asks of one layer over a rectangle: its own pixels with its
// masks applied, how much its masks let through, the layer as its effects see it, and whether it
// can leave the rectangle untouched. Pixels are straight-alpha display-RGB floats, coverages one
// float 0..1 per pixel, row by row over the rectangle. Nothing fails: absent content reads as
// transparent, absent masks as full coverage. Safe to call from many tiles at once.

#include "compose/render_context_state.hpp"
#include "compose/rgba_image.hpp"
#include "doc/layer.hpp"

#include <optional>
#include <vector>

namespace compose {

using Coverage = std::vector<float>;

// The surface that holds what the layer looks like: a raster layer's pixels or the rendered
// raster of a type, shape or smart-object layer; null for other kinds or without a rendering.
[[nodiscard]] const raster::Surface *layer_content_surface(const doc::Layer &layer) noexcept;

// The painted bounds of the content surface, united with a shape's path bounds.
[[nodiscard]] geom::IntRect layer_content_extent(const doc::Layer &layer);

// The layer's own pixels times its coverage; none for adjustment layers.
[[nodiscard]] std::optional<RgbaImage>
layer_pixels(const doc::Layer &layer, const geom::IntRect &rect, CompositeContext &context);

// A stroked shape layer's fill and stroke drawn apart (over the context's canvas, in its sample
// format) and read over the rect, with the layer's coverage; none for any other layer.
struct StrokedShapePixels {
  RgbaImage fill;
  RgbaImage stroke;
  std::optional<Coverage> coverage;
};
[[nodiscard]] std::optional<StrokedShapePixels>
stroked_shape_pixels(const doc::Layer &layer, const geom::IntRect &rect, CompositeContext &context);

// The combined coverage of the layer mask and the vector mask; none when the layer has neither.
[[nodiscard]] std::optional<Coverage>
layer_coverage(const doc::Layer &layer, const geom::IntRect &rect, CompositeContext &context);

// A fill layer's fill over the rect, gradients and patterns laid out on the layer's mask-clipped
// canvas; a pattern missing from the document is transparent.
[[nodiscard]] RgbaImage fill_layer_pixels(const doc::Layer &layer, const doc::Fill &fill,
                                          const geom::IntRect &rect, CompositeContext &context);

// The style is on with an enabled effect.
[[nodiscard]] bool effects_active(const doc::Layer &layer);

// A copy of the layer without the masks that hide its effects, when it has such a mask; none
// when the layer as it is serves.
[[nodiscard]] std::optional<doc::Layer> effects_layer(const doc::Layer &layer);

// The coverage of the masks that hide the layer's effects, when any does.
[[nodiscard]] std::optional<Coverage>
hiding_coverage(const doc::Layer &layer, const geom::IntRect &rect, CompositeContext &context);

// Outside its stored tiles the layer's content is transparent.
[[nodiscard]] bool content_transparent_outside_tiles(const doc::Layer &layer);

// The shape the layer's effects grow from over the rect: with transparency shapes off its mask
// coverage (1 without masks); with them on, a fill-only shape's path coverage merged with its
// stored rendering, else the alpha of its own pixels (0 without any). Always one value per pixel.
[[nodiscard]] Coverage layer_shape_for_effects(const doc::Layer &layer, const geom::IntRect &rect,
                                               CompositeContext &context);

// The path of a shape layer drawn from its path alone: filled, without a stroke of positive
// width, not inverted, with at least one anchor point.
[[nodiscard]] const doc::Path *shape_path_drawn(const doc::Layer &layer) noexcept;

// A fill layer that paints every pixel opaquely in plain Normal compositing, so a planner may
// treat it as covering everything beneath it.
[[nodiscard]] bool is_opaque_plain_fill(const doc::Layer &layer, color::ColorMode mode);

// The layer certainly leaves the rect untouched.
[[nodiscard]] bool layer_misses_rect(const doc::Layer &layer, const geom::IntRect &rect);

// Multiplies every alpha by the coverage of its pixel (the shorter of the two lengths).
void multiply_alpha(RgbaImage &image, const Coverage &coverage) noexcept;

} // namespace compose
