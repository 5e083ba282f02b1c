/*
 * Collects the tiles that layers, channels, the quick mask, patterns and the selection refer to,
 * then loads them in parallel into one slot per tile. The expansion budget for the whole set is
 * claimed before any read, and the share of tiles that could not be loaded is handed back at the
 * end. The tile cache is filled after the parallel part, outside the workers. Nothing is reported
 * from here: a failure just leaves a tile out of the cache.
 */
#include "convert/tile_prefetch.hpp"

#include "base/parallel.hpp"
#include "base/saturating.hpp"
#include "convert/open_maps.hpp"

#include <cstring>
#include <set>

namespace format {
namespace {

template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

struct Wanted {
  color::SampleFormat sample;
  std::string hash;
  std::size_t bytes;
  // The size is left out of the order, so in the set two entries that differ only in bytes count
  // as one.
  friend bool operator<(const Wanted &a, const Wanted &b) {
    return std::tie(a.sample, a.hash) < std::tie(b.sample, b.hash);
  }
};

// The tile size is worked out as in surface_from_record; the two must agree, or the conversion
// would refuse the cached tiles for their size.
void want_surface(const SurfaceM &s, std::set<Wanted> &out) {
  const std::size_t bytes = s.format.bytes_per_pixel() * raster::kTilePixels;
  for (const TileRef &ref : s.tiles)
    out.insert(Wanted{s.format.sample, ref.hash, bytes});
}

void want_optional(const std::optional<SurfaceM> &s, std::set<Wanted> &out) {
  if (s)
    want_surface(*s, out);
}

// Walks a layer and, for groups, its descendants. The last arm takes the kinds without pixels; a
// new kind that has surfaces would land there too, and its tiles would then be read during
// conversion instead.
void want_layer(const LayerM &layer, std::set<Wanted> &out) {
  std::visit(Overload{[&](const RasterContentM &c) { want_surface(c.surface, out); },
                      [&](const GroupContentM &c) {
                        for (const LayerM &child : c.children)
                          want_layer(child, out);
                      },
                      [&](const TextContentM &c) { want_optional(c.cache, out); },
                      [&](const ShapeContentM &c) { want_optional(c.cache, out); },
                      [&](const SmartContentM &c) {
                        want_optional(c.cache, out);
                        if (c.filter_mask)
                          want_surface(c.filter_mask->surface, out);
                      },
                      [](const auto &) {}},
             layer.content);
  if (layer.mask)
    want_surface(layer.mask->surface, out);
  if (layer.fill_cache)
    want_surface(layer.fill_cache->surface, out);
  if (layer.video) {
    for (const SurfaceM &frame : layer.video->frames)
      want_surface(frame, out);
    if (layer.video->original_frames)
      for (const SurfaceM &frame : *layer.video->original_frames)
        want_surface(frame, out);
  }
}

// The set is copied to a vector so that the workers can address tiles by index.
std::vector<Wanted> wanted_tiles(const DocM &d) {
  std::set<Wanted> out;
  for (const LayerM &layer : d.layers)
    want_layer(layer, out);
  for (const ChannelM &channel : d.channels)
    want_surface(channel.surface, out);
  if (d.quick_mask)
    want_surface(d.quick_mask->surface, out);
  for (const PatternM &pattern : d.patterns)
    want_surface(pattern.surface, out);
  want_optional(d.selection, out);
  return {out.begin(), out.end()};
}

} // namespace

void prefetch_tiles(const DocM &document, OpenContext &context) {
  std::vector<Wanted> wanted = wanted_tiles(document);
  // A hash named at two sizes of one sample format is kept at its first size, and the
  // conversion reports the other reference as it would without this step.
  std::uint64_t total = 0;
  for (const Wanted &w : wanted) {
    // One malformed hash calls off the whole prefetch before any budget is claimed, and the
    // conversion then meets that hash in its usual order.
    if (!is_content_hash(w.hash))
      return;
    // Saturating keeps a huge sum at the maximum, where plain addition could wrap to a small total
    // that seems to fit the budget.
    total = base::saturating_add(total, w.bytes);
  }
  // With fewer than two tiles there is nothing to run in parallel. That test stands first so that
  // the budget is not claimed in that case.
  if (wanted.size() < 2 || !context.reader.try_count_expanded(total))
    return;
  // Each worker writes only the slots of its own band, so no lock is needed. A slot stays null
  // when the read or the allocation fails.
  std::vector<raster::TilePtr> tiles(wanted.size());
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(wanted.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          auto bytes = context.reader.fetch_tile(wanted[i].hash, wanted[i].bytes);
          if (!bytes)
            continue;
          auto tile = raster::Tile::try_allocate(wanted[i].bytes);
          if (!tile)
            continue;
          std::memcpy(tile->bytes().data(), bytes->data(), bytes->size());
          tiles[i] = std::move(tile);
        }
      });
  // If 10 tiles of 1000 bytes were claimed and 2 slots are null, 2000 bytes go back to the budget.
  std::uint64_t unread = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (tiles[i])
      context.maps->tile_cache[wanted[i].sample].emplace(wanted[i].hash, std::move(tiles[i]));
    else
      unread += wanted[i].bytes;
  }
  context.reader.give_back_expanded(unread);
}

} // namespace format
