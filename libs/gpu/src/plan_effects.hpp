#pragma once
// The effect chain: a layer with enabled effects composited onto its backdrop through two
// accumulators, the backdrop with the effects outside the layer and the layer with the effects
// inside it, merged at the layer's opacity over the layer's effect region. Effects whose maps the
// GPU path does not build yet end planning with a reason, as before.

#include "plan_layer.hpp"

namespace gpu::plan {

[[nodiscard]] SlotResult plan_effects(PassPlan &plan, const doc::Layer &layer,
                                      std::span<const doc::Layer> clipped, Slot backdrop);

} // namespace gpu::plan
