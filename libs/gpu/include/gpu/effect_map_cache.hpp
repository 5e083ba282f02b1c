#pragma once
// The effect maps of the layers the GPU compositor paints effects for, kept between composes:
// per layer (and page) its shape on the host and in "vm_fx_shape", its CPU fields and the
// coverage maps of each enabled effect. A build recomputes only what changed: the entry keeps a
// hash of what the pixels cannot show (ids, formats, masks' settings, paths) and the identities
// of the pixel tiles it was built from, so a paint stroke dirties its tiles alone, a move of an
// unchanged shape costs one shape computation and no GPU work, and an effect whose program key
// is unchanged keeps its maps.
//
// Calling contract: the thread that drives the compositor; the shape and field computations
// use the worker pool and join before the call returns. Entries hold weak references to tiles.

#include "gpu/effect_fields.hpp"
#include "gpu/effect_map_passes.hpp"
#include "gpu/pass_plan.hpp"
#include "gpu/shape_plane.hpp"

#include "compose/render_context_fingerprint.hpp"
#include "doc/document.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace gpu::fx {

struct EffectMapKey {
  std::uint64_t layer = 0;
  std::uint8_t variant = 0; // 0 the whole effect region, 1 one page of it
  std::int32_t page_x = 0;
  std::int32_t page_y = 0;
  // Layer ids are unique within a document only.
  std::uint64_t document = 0;
  friend auto operator<=>(const EffectMapKey &, const EffectMapKey &) = default;
};

using TileSnapshot = std::map<raster::TileKey, std::weak_ptr<const raster::Tile>>;

// The maps of one prepared effect: a texture per slot some step writes, else 0.
struct EffectMapRecord {
  std::uint64_t key = 0;
  std::uint64_t map_count = 0;
  std::vector<TextureId> slots;
};

struct EffectMapEntry {
  std::uint64_t hash = 0;
  geom::IntRect region;
  Plane shape;
  TextureId shape_texture = 0;
  std::optional<TileSnapshot> content;
  std::optional<TileSnapshot> mask;
  compose::TileRefs keep_alive; // groups: the tiles their hash was made from
  std::vector<EffectMapRecord> effects;
  FieldTable fields;
  std::uint64_t last_used = 0; // the compose counter at the last build
  std::uint64_t last_pass = 0; // the compositor's pass stamp then
  std::uint64_t document = 0;

  [[nodiscard]] std::uint64_t bytes() const noexcept;
  // The map texture of effect `index` (all ones: the shape), 0 when it has none.
  [[nodiscard]] TextureId map_texture(std::uint64_t index, std::uint64_t slot) const noexcept;
};

class EffectMapCache {
public:
  [[nodiscard]] EffectMapEntry *find(const EffectMapKey &key);
  [[nodiscard]] const EffectMapEntry *find(const EffectMapKey &key) const;
  // A fresh entry under `key`, releasing the one it replaces.
  EffectMapEntry &replace(Backend &backend, const EffectMapKey &key, EffectMapEntry entry);
  [[nodiscard]] std::uint64_t bytes() const noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  void clear(Backend &backend);
  // Least recently built first (by compose, then pass) until within `budget`; never one built
  // in `compose`, except a page built for an earlier GPU tile than `pass`. Answers the entries
  // evicted and the bytes freed.
  std::pair<std::uint64_t, std::uint64_t> trim(Backend &backend, std::uint64_t budget,
                                               std::uint64_t compose, std::uint64_t pass);
  // Drops every entry made for `document`.
  void forget(Backend &backend, std::uint64_t document);
  // Drops the entries of `document` not built in `compose` whose layer is not in `layers`.
  void prune(Backend &backend, std::uint64_t document, const std::set<std::uint64_t> &layers,
             std::uint64_t compose);

private:
  std::map<EffectMapKey, EffectMapEntry> entries_;
};

void release_entry(Backend &backend, EffectMapEntry &entry) noexcept;

// The hash of what a group's maps depend on beyond its own effects: the global light, its
// children, its masks. Every tile it visits joins `keep` when given.
[[nodiscard]] std::uint64_t content_hash(const doc::Document &document, const doc::Layer &layer,
                                         compose::TileRefs *keep = nullptr);

// Brings the entry of `key` up to date with the layer over `region`. The one error is the
// out-of-step message of the bevel distance fields (or a failed texture).
[[nodiscard]] std::expected<void, GpuError>
build_effect_maps(EffectMapCache &cache, MapServices &services, const doc::Document &document,
                  const EffectLayer &item, const EffectMapKey &key, const geom::IntRect &region,
                  MapCounters &counters);

} // namespace gpu::fx
