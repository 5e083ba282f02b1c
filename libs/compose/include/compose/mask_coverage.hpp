#pragma once
// A layer's layer mask and vector mask turned into one coverage surface over a canvas rectangle,
// with each mask's density and feather and the path's inversion applied: 1 where the layer
// shows, 0 where it is hidden. Work is confined to where the coverage can differ from its value
// far from the masks; elsewhere the surface's default pixel holds that value. The surface is
// Grayscale U16 without alpha, so values read back rounded to multiples of 1/65535.

#include "compose/render_context_state.hpp"
#include "doc/layer.hpp"
#include "raster/surface.hpp"

#include <memory>

namespace compose {

// A feather as a blur sigma: non-finite counts as 0, the rest is clamped to 0..1000.
[[nodiscard]] float feather_sigma(float feather) noexcept;

// The layer has a mask in force (enabled) whose feather blurs.
[[nodiscard]] bool has_feathered_mask(const doc::Layer &layer) noexcept;

[[nodiscard]] raster::Surface compute_mask_coverage(const doc::Layer &layer,
                                                    const geom::IntRect &rect);

// The coverage over the context's canvas, computed once per rendering for equal masks.
[[nodiscard]] std::shared_ptr<const raster::Surface> mask_to_coverage(const doc::Layer &layer,
                                                                      CompositeContext &context);

} // namespace compose
