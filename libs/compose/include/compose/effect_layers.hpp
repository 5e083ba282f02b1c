#pragma once
// Preparing the effects of a layer tree before it is composited: finding the layers whose styles
// reach the render region and computing their effects into the caches (compose/effects_cache.hpp)
// in parallel on the worker pool, with the caller's colour state carried to every worker, so
// that the tiles find them instead of computing them.

#include "color/profile_context.hpp"
#include "compose/fx_maps.hpp"
#include "compose/render_context.hpp"
#include "compose/render_context_state.hpp"
#include "compose/thread_flags.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"

#include <memory>
#include <span>
#include <vector>

namespace compose {

// Deepest nesting level whose groups are still descended into.
inline constexpr int kMaxEffectDepth = 63;

// Appends, in list order, the visible layers with an enabled effect that the skip test does not
// rule out for `region`; descends into visible groups. A clipped layer counts only when its
// clipping base is visible.
void collect_effect_layers(std::span<const doc::Layer> layers, const geom::IntRect &region,
                           int depth, std::vector<const doc::Layer *> &out);

// The calling thread's colour state handed to the workers.
struct EffectThreadState {
  color::ProfileContextPtr cmyk;
  ThreadFlags flags;
};

// Computes the effects of every collected layer with `region` as the tile: on the worker pool
// when there are several, on the calling thread for one.
void prepare_effects_parallel(std::span<const doc::Layer> layers, const geom::IntRect &region,
                              CompositeContext &context, const EffectThreadState &state);

} // namespace compose
