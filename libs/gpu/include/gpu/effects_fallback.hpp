#pragma once
// Whether the layer effects of a plan can be built on the GPU at all. The answer is the first
// limit they break, as a plain text the caller keeps as its reason for compositing on the CPU,
// or none. Pure: builds nothing on a device, keeps no state between calls.

#include "gpu/pass_plan.hpp"

#include "doc/document.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace gpu::fx {

// What the device and the compositor allow effect maps.
struct EffectLimits {
  std::uint32_t max_texture_side = 0;
  // An effect region at most this wide and high is built in one piece, a larger one page by page.
  std::uint32_t whole_layer_limit = 0;
  std::uint32_t page_size = 0;
  bool float_map_targets = false;
};

// How far a layer's effect maps reach beyond its shape, in pixels.
using EffectReach = std::function<std::int32_t(const doc::Document &, const doc::Layer &)>;

// True for a shape layer unless it is a filled, non-empty, non-inverted path with nothing
// stroked outside it; false for every other layer.
[[nodiscard]] bool vector_flag(const doc::Layer &layer);

// The first reason, in this order: no float map targets while any layer has effects; an
// oversized layer whose reach does not fit a page on the largest texture; effect noise; a blur
// table over 4096 values; a sampled pattern wider or higher than the largest texture.
[[nodiscard]] std::optional<std::string>
effects_fallback_reason(const EffectLimits &limits, const doc::Document &document,
                        std::span<const EffectLayer> layers, std::span<const PlannedPass> passes,
                        const EffectReach &reach);

} // namespace gpu::fx
