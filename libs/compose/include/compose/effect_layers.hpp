#pragma once
// Preparing the effects of a layer tree before it is composited: finding the layers whose styles
// reach the render region, building their effect maps once per render context (a cache that
// guards itself), and doing that in parallel on the worker pool with the caller's colour state
// carried to every worker.

#include "color/profile_context.hpp"
#include "compose/fx_maps.hpp"
#include "compose/render_context.hpp"
#include "compose/thread_flags.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"

#include <memory>
#include <span>
#include <vector>

namespace compose {

// Deepest nesting level whose groups are still descended into.
inline constexpr int MAX_EFFECT_DEPTH = 63;

// Appends, in list order, the visible layers with an enabled effect whose content (grown by its
// effects margin) meets `region`, or whose content has no finite bounds; descends into visible
// groups. A clipped layer counts only when its clipping base is visible.
void collect_effect_layers(std::span<const doc::Layer> layers, const geom::IntRect &region,
                           int depth, std::vector<const doc::Layer *> &out);

// The layer's effect maps for the region, built on first request with the calling thread's CMYK
// context and compositor flags and kept in the context's effect cache.
[[nodiscard]] std::shared_ptr<const FxMaps>
layer_effects_cached(const doc::Layer &layer, const geom::IntRect &region, RenderContext &context);

// The calling thread's colour state handed to the workers.
struct EffectThreadState {
  color::ProfileContextPtr cmyk;
  ThreadFlags flags;
};

// Builds the effect maps of every collected layer into the context's cache: on the worker pool
// when there are several, on the calling thread for one.
void prepare_effects_parallel(std::span<const doc::Layer> layers, const geom::IntRect &region,
                              RenderContext &context, const EffectThreadState &state);

// The rectangle of the layer's effect maps for a render region, and the layer's coverage over it.
[[nodiscard]] geom::IntRect effect_region(const doc::Layer &layer, const geom::IntRect &region);
[[nodiscard]] std::vector<float> layer_coverage(const doc::Layer &layer, const geom::IntRect &rect);

} // namespace compose
