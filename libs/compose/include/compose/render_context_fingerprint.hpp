#pragma once
// The layer fingerprint: a 64-bit value that changes whenever anything that affects a layer's
// rendering changes, keying the caches of rendered layers. Pixel tiles enter by identity (the
// address of their shared buffer), so fingerprints of layers with tiles are comparable only
// within one process; a cache entry keeps weak references to the tiles it was computed from so
// that their addresses are not reused while it lives.

#include "compose/render_context_state.hpp"
#include "doc/layer.hpp"
#include "raster/tile.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compose {

// SipHash-1-3 with both keys 0 over a byte string.
[[nodiscard]] std::uint64_t siphash13(std::string_view bytes) noexcept;

using TileRefs = std::vector<std::weak_ptr<const raster::Tile>>;

// The surface's pixel format, default pixel and stored tiles (by identity, in any order) hashed;
// with `tiles`, a weak reference to every tile is appended.
[[nodiscard]] std::uint64_t surface_fingerprint(const raster::Surface &surface,
                                                TileRefs *tiles = nullptr);

// Appends the layer's fingerprint fields to `out`; with `tiles`, a weak reference to every pixel
// tile of every surface it feeds.
void hash_layer(const doc::Layer &layer, std::string &out, TileRefs *tiles = nullptr);

[[nodiscard]] std::uint64_t layer_cache_key(const doc::Layer &layer);

// The fingerprint for one rendering: memoised for layers of the context's document, computed
// afresh for records outside it (temporary copies).
[[nodiscard]] std::uint64_t layer_fingerprint_in_context(const doc::Layer &layer,
                                                         CompositeContext &context);

} // namespace compose
