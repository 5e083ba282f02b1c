#pragma once
// The process-wide cache of mask coverages, shared by every document, rendering and thread.
// Only layers with a vector mask in force, or a layer mask in force with a finite feather above
// 0, are served; for the rest the caller reads the layer mask directly. Entries are keyed by
// the layer id, the rectangle, the masks' settings and the identity of the layer mask's tiles
// (kept alive by a copy of the mask held with the entry). At most 64 entries and 768 MiB are
// held, least recently used first out. The lock is never held while computing; concurrent
// requests for one key share one computation.

#include "doc/layer.hpp"
#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <optional>

namespace compose {

// The caller's own copy (tiles shared with the cache), or none when the gate above says no.
[[nodiscard]] std::optional<raster::Surface> mask_to_coverage(const doc::Layer &layer,
                                                              const geom::IntRect &rect);

// Empties the cache and answers the bytes it held; a computation running meanwhile is answered
// but not stored.
std::uint64_t purge_mask_cache();

} // namespace compose
