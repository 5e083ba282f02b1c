#pragma once
// The effect chain: a layer with enabled effects composited onto its backdrop through two
// accumulators, the backdrop with the effects outside the layer and the layer with the effects
// inside it, merged at the layer's opacity over the layer's effect region. Every effect kind
// paints through the layer's effect maps, built before the passes run.

#include "plan_layer.hpp"

namespace gpu::plan {

// With `atop` the layer is clipped to the backdrop, its clipping base: the effects are painted
// as if the base were opaque, and the base keeps its alpha.
[[nodiscard]] SlotResult plan_effects(PassPlan &plan, const doc::Layer &layer,
                                      std::span<const doc::Layer> clipped, Slot backdrop,
                                      bool atop = false);

} // namespace gpu::plan
