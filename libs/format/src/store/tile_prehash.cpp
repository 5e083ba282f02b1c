/*
 * Fills the hash memo of a save cache in three steps: one thread walks the document's surfaces and
 * collects the tiles the memo lacks, the worker pool hashes them, and one thread enters the
 * results. The memo is thus not touched while the workers run. A surface that the walk does not
 * visit gets no hash here, so a new place for pixels in the document needs a visit too.
 */
#include "store/tile_prehash.hpp"

#include "base/parallel.hpp"
#include "format/blake3.hpp"

#include <unordered_set>

namespace format {
namespace {

template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

using SurfaceFn = std::function<void(const raster::Surface &)>;

void visit_optional(const std::optional<raster::Surface> &s, const SurfaceFn &fn) {
  if (s)
    fn(*s);
}

// Passes the layer's surfaces to fn, going down into groups. Contents without a case fall to the
// generic lambda and are skipped without a compile error, so a new kind that holds pixels must be
// given its own case.
void visit_layer(const doc::Layer &layer, const SurfaceFn &fn) {
  std::visit(Overload{[&](const doc::RasterContent &c) { fn(c.surface); },
                      [&](const doc::GroupContent &c) {
                        for (const doc::Layer &child : c.children)
                          visit_layer(child, fn);
                      },
                      [&](const doc::TextContent &c) { visit_optional(c.cache, fn); },
                      [&](const doc::ShapeContent &c) { visit_optional(c.cache, fn); },
                      [&](const doc::SmartContent &c) {
                        visit_optional(c.cache, fn);
                        if (c.filter_mask)
                          fn(c.filter_mask->surface);
                      },
                      [](const auto &) {}},
             layer.content);
  if (layer.mask)
    fn(layer.mask->surface);
  if (layer.fill_cache)
    fn(layer.fill_cache->second);
  if (layer.video) {
    for (const raster::Surface &frame : layer.video->frames)
      fn(frame);
    if (layer.video->original_frames)
      for (const raster::Surface &frame : *layer.video->original_frames)
        fn(frame);
  }
}

void visit_document(const doc::Document &d, const SurfaceFn &fn) {
  for (const doc::Layer &layer : d.layers)
    visit_layer(layer, fn);
  for (const doc::Channel &channel : d.channels)
    fn(channel.surface);
  if (d.quick_mask)
    fn(d.quick_mask->surface);
  if (d.selection)
    fn(d.selection->surface);
  for (const doc::Pattern &pattern : d.patterns)
    fn(pattern.surface);
}

} // namespace

void prehash_tiles(SaveCache &cache, const doc::Document &document) {
  std::vector<raster::TilePtr> pending;
  std::unordered_set<const raster::Tile *> seen;
  visit_document(document, [&](const raster::Surface &surface) {
    for (const auto &[key, tile] : surface.tiles) {
      // Surfaces can share a tile buffer; the pointer set lets each buffer be queued once.
      if (!seen.insert(tile.get()).second)
        continue;
      // The memo is keyed by address, and an address can be reused after its tile is freed. The
      // weak reference tells the two apart: an expired one locks to null, differs from the live
      // tile, and the tile is hashed again.
      const auto it = cache.tile_hashes.find(reinterpret_cast<std::uintptr_t>(tile.get()));
      if (it == cache.tile_hashes.end() || it->second.tile.lock() != tile)
        pending.push_back(tile);
    }
  });
  // Sized before the parallel part, so each index writes its own slot and no lock is needed.
  std::vector<std::string> hashes(pending.size());
  (void)base::parallel_bands(0, static_cast<std::int64_t>(pending.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i)
                                 hashes[i] = content_hash_hex(pending[i]->bytes());
                             });
  // Assigning matters here: a plain insert would keep a stale entry left at the same address.
  for (std::size_t i = 0; i < pending.size(); ++i)
    cache.tile_hashes.insert_or_assign(reinterpret_cast<std::uintptr_t>(pending[i].get()),
                                       SaveCache::TileHash{pending[i], std::move(hashes[i])});
}

} // namespace format
