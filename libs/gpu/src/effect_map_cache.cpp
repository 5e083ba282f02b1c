/*
 * Caches the shape plane, distance fields and effect maps of layers and recomputes the parts that
 * changed. build_effect_maps lets validate reuse, shift or replace the entry and report a dirty
 * rectangle, then refreshes the shape, the fields computed from it and finally the maps, an order
 * that must hold because each stage reads the earlier ones. Tile snapshots taken at the previous
 * build show which tiles changed. An entry owns backend textures but does not free them when it is
 * destroyed, so the methods that drop entries call release_entry first.
 */
#include "gpu/effect_map_cache.hpp"

#include "budget_trim.hpp"
#include "gpu/effect_blocks.hpp"
#include "gpu/effects_fallback.hpp"
#include "gpu/rect_ops.hpp"

#include "compose/layer_pixels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace gpu::fx {
namespace {

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Tiles are 256 pixels square: key (-1, 2) covers x from -256 to 0 and y from 512 to 768. A
// far-off key times 256 may not fit in 32 bits, hence the wider type and the clamp.
geom::IntRect tile_rect(const raster::TileKey &k) {
  return {saturate(std::int64_t{k.tx} * 256), saturate(std::int64_t{k.ty} * 256),
          saturate(std::int64_t{k.tx} * 256 + 256), saturate(std::int64_t{k.ty} * 256 + 256)};
}

// An empty rectangle must not lend its corners to the box: one at the origin would stretch a box
// that starts at 512 back to 0.
geom::IntRect joined(const geom::IntRect &a, const geom::IntRect &b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Compares owners instead of addresses. The weak pointer keeps the old control block in being, so
// a new tile placed at the address of a freed one is still seen as different. A tile has to be
// replaced, not edited in place, for a change to be noticed.
bool same_tile(const std::weak_ptr<const raster::Tile> &held, const raster::TilePtr &now) {
  return !held.owner_before(now) && !now.owner_before(held);
}

TileSnapshot snapshot(const raster::Surface &surface) {
  TileSnapshot snap;
  for (const auto &[key, tile] : surface.tiles)
    snap.emplace(key, tile);
  return snap;
}

// A fill's cached surface counts while it was made from the current fill; otherwise the layer has
// no content surface here, which changed_tiles treats as the surface being gone.
const raster::Surface *content_surface(const doc::Layer &layer) {
  if (const auto *fill = std::get_if<doc::FillContent>(&layer.content))
    return layer.fill_cache && layer.fill_cache->first == fill->fill ? &layer.fill_cache->second
                                                                     : nullptr;
  return compose::layer_content_surface(layer);
}

const raster::Surface *mask_surface(const doc::Layer &layer) {
  return layer.mask && layer.mask->enabled ? &layer.mask->surface : nullptr;
}

// The tiles that changed since the snapshot, as one bounding rectangle; the whole region when
// the surface came or went.
geom::IntRect changed_tiles(const std::optional<TileSnapshot> &held, const raster::Surface *now,
                            const geom::IntRect &region) {
  if (!held && !now)
    return {};
  if (!held || !now)
    return region;
  geom::IntRect box;
  // Finds added and replaced tiles. If tiles (0, 0) and (2, 0) changed, the box runs from x 0 to
  // 768 and takes in the untouched tile between them.
  for (const auto &[key, tile] : now->tiles) {
    const auto found = held->find(key);
    if (found == held->end() || !same_tile(found->second, tile))
      box = joined(box, tile_rect(key));
  }
  // A removed tile is a change too, and the loop above cannot see it because it walks the current
  // tiles.
  for (const auto &[key, _] : *held)
    if (!now->tiles.contains(key))
      box = joined(box, tile_rect(key));
  return box;
}

geom::IntRect local(const geom::IntRect &r, const geom::IntRect &region) {
  return offset(r, -region.x0, -region.y0);
}

// rect must lie within region, and into must hold region row by row. For a region at (100, 50)
// that is 200 wide, the row y = 52 starting at x = 110 lands at 2 * 200 + 10 = 410.
void paste_rows(Plane &into, const geom::IntRect &region, std::span<const float> values,
                const geom::IntRect &rect) {
  const auto w = static_cast<std::size_t>(rect.width());
  const auto stride = static_cast<std::size_t>(region.width());
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    std::copy_n(
        values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - rect.y0) * w), w,
        into.begin() +
            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - region.y0) * stride +
                                        static_cast<std::size_t>(rect.x0 - region.x0)));
}

// On success entry is set and points into the cache, dirty lies within the region, and moved says
// that the maps were kept although the region changed position.
struct Validated {
  EffectMapEntry *entry = nullptr;
  geom::IntRect dirty;
  bool moved = false;
};

// A bevel texture is sampled at document positions: its maps do not move with the layer.
bool document_anchored(const PreparedEffect &program) {
  return std::ranges::any_of(program.steps,
                             [](const MapStep &s) { return s.kind == PassKind::MBevelTex; });
}

// Has three outcomes. With the same hash and region the entry is reused and the changed tiles are
// dirty. With the same hash and an equal shape at another position it is shifted and nothing is
// dirty. In other cases a fresh entry replaces it and the whole region is dirty.
std::expected<Validated, GpuError> validate(EffectMapCache &cache, Backend &backend,
                                            const doc::Document &document, const doc::Layer &layer,
                                            const EffectMapKey &key, const geom::IntRect &region) {
  const bool group = std::holds_alternative<doc::GroupContent>(layer.content);
  const std::uint64_t hash = content_hash(document, layer);
  EffectMapEntry *entry = cache.find(key);
  if (entry && entry->hash == hash) {
    if (entry->region == region)
      return Validated{
          entry, intersect(joined(changed_tiles(entry->content, content_surface(layer), region),
                                  changed_tiles(entry->mask, mask_surface(layer), region)),
                           region)};
    // A layer moved with its shape unchanged keeps its region-relative maps.
    if (!region.empty() && region.width() == entry->region.width() &&
        region.height() == entry->region.height() &&
        shape_plane(layer, document, region) == entry->shape) {
      // The sizes are compared before shape_plane runs, which avoids building a plane that could
      // not match. build_effect_maps uses the moved flag to redo the maps that depend on document
      // positions.
      entry->region = region;
      return Validated{entry, {}, true};
    }
  }
  EffectMapEntry fresh;
  fresh.region = region;
  fresh.shape.assign(static_cast<std::size_t>(std::max<std::int64_t>(area(region), 0)), 0.0f);
  // The texture is made before the old entry is replaced, so a failure here leaves the cache as it
  // was.
  auto texture = create_map_texture(backend, "vm_fx_shape", region, TextureFormat::R32F);
  if (!texture)
    return std::unexpected(texture.error());
  fresh.shape_texture = *texture;
  // A group is hashed again, this time with keep_alive, which the comparison above did without.
  fresh.hash = group ? content_hash(document, layer, &fresh.keep_alive) : hash;
  return Validated{&cache.replace(backend, key, std::move(fresh)), region};
}

// Steps that share a slot share its texture. A slot stays 0 if no step names it or its texture
// could not be created, which is why release_record and bytes test for 0.
std::vector<TextureId> slot_textures(Backend &backend, const PreparedEffect &program,
                                     const geom::IntRect &region) {
  std::vector<TextureId> slots(program.map_count, 0);
  for (const MapStep &s : program.steps)
    if (s.slot && *s.slot < slots.size() && slots[*s.slot] == 0)
      if (auto made = create_map_texture(backend, "vm_fx_map", region, TextureFormat::R16F))
        slots[*s.slot] = *made;
  return slots;
}

void release_record(Backend &backend, EffectMapRecord &record) {
  for (TextureId t : record.slots)
    if (t != 0)
      backend.destroy_texture(t);
  record.slots.clear();
}

} // namespace

// A 256 by 256 region with one field and two map slots counts 262144 bytes each for the shape
// texture, its host copy and the field, and 131072 for each R16F map, 1048576 in total.
std::uint64_t EffectMapEntry::bytes() const noexcept {
  const auto pixels = static_cast<std::uint64_t>(std::max<std::int64_t>(area(region), 0));
  std::uint64_t total = pixels * 4 + shape.size() * 4; // the shape texture and its host copy
  total += fields.size() * pixels * 4;
  for (const EffectMapRecord &r : effects)
    for (TextureId t : r.slots)
      if (t != 0)
        total += pixels * 2;
  return total;
}

// The largest 64-bit index selects the shape texture instead of an effect. An index or slot out of
// range gives 0, the same value as a slot without a texture.
TextureId EffectMapEntry::map_texture(std::uint64_t index, std::uint64_t slot) const noexcept {
  if (index == std::numeric_limits<std::uint64_t>::max())
    return shape_texture;
  if (index >= effects.size() || slot >= effects[index].slots.size())
    return 0;
  return effects[index].slots[slot];
}

// Ids are zeroed and lists cleared after their textures are destroyed, so a second call destroys
// nothing twice. The host copy of the shape, the region and the hash stay.
void release_entry(Backend &backend, EffectMapEntry &entry) noexcept {
  if (entry.shape_texture != 0)
    backend.destroy_texture(entry.shape_texture);
  entry.shape_texture = 0;
  for (auto &[_, field] : entry.fields)
    backend.destroy_texture(field.texture);
  entry.fields.clear();
  for (EffectMapRecord &r : entry.effects)
    release_record(backend, r);
  entry.effects.clear();
}

EffectMapEntry *EffectMapCache::find(const EffectMapKey &key) {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

const EffectMapEntry *EffectMapCache::find(const EffectMapKey &key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

EffectMapEntry &EffectMapCache::replace(Backend &backend, const EffectMapKey &key,
                                        EffectMapEntry entry) {
  // The old textures must be released before the assignment below overwrites the ids needed to
  // destroy them.
  if (EffectMapEntry *old = find(key))
    release_entry(backend, *old);
  return entries_.insert_or_assign(key, std::move(entry)).first->second;
}

std::uint64_t EffectMapCache::bytes() const noexcept {
  std::uint64_t total = 0;
  for (const auto &[_, e] : entries_)
    total += e.bytes();
  return total;
}

void EffectMapCache::clear(Backend &backend) {
  for (auto &[_, e] : entries_)
    release_entry(backend, e);
  entries_.clear();
}

// Entries used in the current compose are spared, except those with a non-zero variant last used
// in another pass. At compose 8, pass 3, an entry last used in compose 7 may go, as may variant 2
// from pass 1 of compose 8, while variant 0 from that pass stays. The cache can therefore remain
// over budget.
std::pair<std::uint64_t, std::uint64_t> EffectMapCache::trim(Backend &backend, std::uint64_t budget,
                                                             std::uint64_t compose,
                                                             std::uint64_t pass) {
  const std::uint64_t total = bytes();
  if (total <= budget)
    return {0, 0};
  using Slot = std::map<EffectMapKey, EffectMapEntry>::iterator;
  // Erasing from a std::map leaves iterators to other entries valid, so the list can be worked
  // through while entries are removed.
  std::vector<Slot> candidates;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const EffectMapEntry &e = it->second;
    if (e.last_used != compose || (it->first.variant != 0 && e.last_pass != pass))
      candidates.push_back(it);
  }
  // The least recently used entries come first; ties keep the key order of the map because the
  // sort is stable.
  std::ranges::stable_sort(candidates, {}, [](const Slot &it) {
    return std::pair{it->second.last_used, it->second.last_pass};
  });
  return drop_until_within(candidates, total, budget, [&](const Slot &it) {
    release_entry(backend, it->second);
    entries_.erase(it);
  });
}

void EffectMapCache::forget(Backend &backend, std::uint64_t document) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // The key is not consulted here: the document id is the one build_effect_maps stamped on the
    // entry at its last build.
    if (it->second.document != document) {
      ++it;
      continue;
    }
    release_entry(backend, it->second);
    it = entries_.erase(it);
  }
}

void EffectMapCache::prune(Backend &backend, std::uint64_t document,
                           const std::set<std::uint64_t> &layers, std::uint64_t compose) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    EffectMapEntry &e = it->second;
    // One true test is enough to keep an entry: it belongs to another document, was used in this
    // compose, or its layer is in the given set.
    if (e.document != document || e.last_used == compose || layers.contains(it->first.layer)) {
      ++it;
      continue;
    }
    release_entry(backend, e);
    it = entries_.erase(it);
  }
}

std::expected<void, GpuError> build_effect_maps(EffectMapCache &cache, MapServices &services,
                                                const doc::Document &document,
                                                const EffectLayer &item, const EffectMapKey &key,
                                                const geom::IntRect &region,
                                                MapCounters &counters) {
  // The layer pointer is dereferenced untested, so the caller must supply one.
  const doc::Layer &layer = *item.layer;
  Backend &backend = services.backend;
  auto validated = validate(cache, backend, document, layer, key, region);
  if (!validated)
    return std::unexpected(validated.error());
  EffectMapEntry &entry = *validated->entry;
  const geom::IntRect dirty = validated->dirty;
  const raster::Surface *content = content_surface(layer);
  const raster::Surface *mask = mask_surface(layer);
  // New snapshots are taken after validate has compared the old ones with the current tiles; taken
  // earlier, they would hide the changes.
  entry.content = content ? std::optional(snapshot(*content)) : std::nullopt;
  entry.mask = mask ? std::optional(snapshot(*mask)) : std::nullopt;
  entry.last_used = services.compose;
  entry.last_pass = services.pass;
  entry.document = document.id;
  // An empty region has nothing to compute, but its entry is already stamped, so trim and prune
  // treat it as used in this compose.
  if (region.empty())
    return {};

  const auto started = std::chrono::steady_clock::now();
  std::uint64_t uploaded = 0;
  if (!dirty.empty()) {
    ++counters.shape_updates;
    // The dirty piece goes to both copies of the shape: update_fields reads the host copy, while
    // the map passes are given the texture.
    const Plane piece = shape_plane(layer, document, dirty);
    paste_rows(entry.shape, region, piece, dirty);
    backend.write_texture(entry.shape_texture, local(dirty, region), piece);
    uploaded += piece.size() * 4;
  }
  const std::pair<double, double> origin =
      layer.effects.reference ? *layer.effects.reference
                              : std::pair<double, double>{item.shape.x0, item.shape.y0};
  const std::vector<PreparedEffect> programs =
      prepare_layer_effects(document, layer, vector_flag(layer), origin);

  FieldCounters fields;
  auto computed = update_fields(backend, entry.fields, programs, entry.shape, region, dirty,
                                layer.name, fields);
  // The counters are added before the error is returned, so fields finished ahead of a failure are
  // still counted.
  counters.pixels += fields.pixels;
  uploaded += fields.uploaded_bytes;
  counters.uploaded_bytes += uploaded;
  if (!computed)
    return computed;
  // The time covers the shape and the fields; the maps are made further down.
  if (fx_trace_enabled() && !dirty.empty()) {
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - started;
    fmt::print(stderr, "{}\n", fields_trace_line(layer.name, dirty, spent.count()));
  }

  // Records past the new count must give up their textures before resize discards them: going from
  // three effects to one releases records 1 and 2.
  for (std::size_t i = programs.size(); i < entry.effects.size(); ++i)
    release_record(backend, entry.effects[i]);
  entry.effects.resize(programs.size());
  const MapInputs inputs{region, entry.shape_texture, &entry.fields};
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const PreparedEffect &program = programs[i];
    if (program.map_count == 0)
      continue;
    EffectMapRecord &record = entry.effects[i];
    // After a move dirty is empty, yet a program anchored to the document has to be redone over
    // the whole region.
    geom::IntRect update = validated->moved && document_anchored(program) ? region : dirty;
    // Records are matched to programs by position, so an effect inserted at the front can cause
    // the later ones to be rebuilt too. New textures hold no earlier results, so the whole region
    // is run.
    if (record.key != program.key || record.map_count != program.map_count) {
      release_record(backend, record);
      record = {program.key, program.map_count, slot_textures(backend, program, region)};
      update = region;
    }
    if (update.empty())
      continue;
    if (auto ran = run_effect_maps(services, inputs, record.slots, program, update, counters); !ran)
      return ran;
  }
  return {};
}

} // namespace gpu::fx
