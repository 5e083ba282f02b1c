#pragma once
// The effects of a layer computed once for a whole region and shared: inside one rendering
// through its CompositeContext, across renderings and threads through one process-wide cache
// with a byte budget (768 MiB until set, oldest insertion out first, a hit moves nothing).
// Entries are keyed by the layer fingerprint, the effect region and the global light, and keep
// weak references to the pixel tiles they were computed from. The cache lock is held only for
// lookups, insertions, byte accounting and eviction, never while effects are computed; requests
// for one key that meet while it is being computed wait for that one computation. With
// LUMIVANDRE_FX_NOCACHE set nothing is stored anywhere.

#include "compose/fx_maps.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/render_context_state.hpp"
#include "doc/document.hpp"
#include "doc/effects.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <memory>
#include <utility>

namespace compose {

// The budget before preferences are applied: 768 MiB.
inline constexpr std::uint64_t kDefaultEffectsCacheBudget = 805306368;

// The effects of `layer` for the region that `tile` needs; an empty region gives maps over an
// empty region. Never fails.
[[nodiscard]] std::shared_ptr<const FxMaps>
cached_layer_effects(const doc::Layer &layer, const geom::IntRect &tile, CompositeContext &context);

// The region whose effects a tile of `layer` needs, and whether it was cut to the render call's
// rectangle (such results are dropped when the rectangle changes).
struct EffectsRegion {
  geom::IntRect rect;
  bool region_bound = false;
};
[[nodiscard]] EffectsRegion layer_effects_region(const doc::Layer &layer, const geom::IntRect &tile,
                                                 CompositeContext &context);

// What the layer's effects can reach before the margin: its bounds within `rect`, or for a group
// without an artboard that is not a unit for its effects, the union of its visible children's
// effect bounds, each grown by that child's margin when its effects are on.
[[nodiscard]] geom::IntRect effect_layer_bounds(const doc::Layer &layer, const geom::IntRect &rect);

// The rectangle the layer's effects are laid out on: a shape's path bounds (sides floored) when
// not empty, else the layer's bounds within the canvas, else the canvas.
[[nodiscard]] geom::IntRect effects_reference_bounds(const doc::Layer &layer,
                                                     const geom::IntRect &canvas);

// Empties the process-wide cache and answers the bytes it had charged.
std::uint64_t purge_effects_cache();

// The budget from the effectCacheMb preference: megabytes below 2 give 1 MiB.
void set_effects_cache_budget_mb(std::int64_t megabytes);
[[nodiscard]] std::uint64_t effects_cache_budget();

// The charged bytes and the number of entries the process-wide cache holds.
[[nodiscard]] std::uint64_t effects_cache_bytes();
[[nodiscard]] std::size_t effects_cache_entries();

// The bytes an effects result is charged for: its float storage.
[[nodiscard]] std::uint64_t fx_maps_bytes(const FxMaps &maps) noexcept;

// The layer's effect shape over `rect` with a context made as the document rendering makes one.
[[nodiscard]] Coverage layer_shape(const doc::Document &document, const doc::Layer &layer,
                                   const geom::IntRect &rect);

// The band a stroke effect's gradient is laid out on, from the effects over the whole canvas;
// found (1) only for a gradient stroke of a layer whose effects are on.
[[nodiscard]] std::pair<std::int32_t, geom::IntRect>
stroke_band_rect(const doc::Document &document, const doc::Layer &layer, const doc::Stroke &stroke);

} // namespace compose
