#pragma once
// The planner's steps below the stack walk: one clipping group's base with its clipped layers,
// a layer's own content, its mask source, adjustments and Blend If. Each returns the slot that
// holds its result, or the reason that ends planning.

#include "gpu/gpu_error.hpp"
#include "gpu/pass_plan.hpp"

#include "doc/layer.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <span>

namespace gpu::plan {

using SlotResult = std::expected<Slot, GpuError>;

[[nodiscard]] SlotResult plan_layer(PassPlan &plan, const doc::Layer &base,
                                    std::span<const doc::Layer> clipped, Slot backdrop);
[[nodiscard]] SlotResult plan_content(PassPlan &plan, const doc::Layer &layer);
// Each visible clipped layer onto `slot`, with its own channel restriction and Blend If.
[[nodiscard]] SlotResult compose_clipped(PassPlan &plan, std::span<const doc::Layer> clipped,
                                         Slot slot);
[[nodiscard]] std::optional<MaskSource> mask_source(const PassPlan &plan, const doc::Layer &layer);
// A Content pass reading a surface the planner had the CPU render, kept apart by `variant`.
Slot content_from_surface(PassPlan &plan, std::uint64_t key, std::uint8_t variant,
                          raster::Surface surface);

// The layer's channel restriction and Blend If around `body` (which composites the layer onto
// `backdrop`).
[[nodiscard]] SlotResult blend_layer_restricted(PassPlan &plan, const doc::Layer &base,
                                                Slot backdrop,
                                                const std::function<SlotResult()> &body);
// The layer's Blend If records (grey, red, green, blue) as (this black, this white, underlying
// black, underlying white), each value packed lo x 256 + hi; missing records are the defaults.
[[nodiscard]] std::array<Vec4, 4> blend_if_params(const doc::Layer &layer);
Slot blend_if_pass(PassPlan &plan, const doc::Layer &layer, Slot backdrop, Slot composited,
                   SlotResult &status);

} // namespace gpu::plan
