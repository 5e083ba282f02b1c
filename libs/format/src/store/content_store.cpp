/*
 * Registers tile and blob data under content hashes and builds the manifest records that name
 * them. The record builders pass their pixel or raw data to the register functions and keep just
 * the returned hash, while the store keeps the shared data for writing later. Equal contents meet
 * under one hash and are stored once. Tile hashes are also remembered by buffer address in the
 * save cache, so an unchanged tile is not hashed again.
 */
#include "format/content_store.hpp"

#include "format/blake3.hpp"
#include "format/hex_key.hpp"

namespace format {

std::string register_tile(ContentStore &store, const raster::TilePtr &tile) {
  // The address is only a lookup key and is never turned back into a pointer.
  const auto address = reinterpret_cast<std::uintptr_t>(tile.get());
  std::string hash;
  const auto it = store.cache.tile_hashes.find(address);
  // The weak reference confirms the address still names this very buffer, not a new one that
  // reuses a freed buffer's memory.
  if (it != store.cache.tile_hashes.end() && it->second.tile.lock() == tile) {
    hash = it->second.hash;
  } else {
    hash = content_hash_hex(tile->bytes());
    // Overwrites rather than inserts, since a stale entry of a freed tile may occupy this address.
    store.cache.tile_hashes.insert_or_assign(address, SaveCache::TileHash{tile, hash});
  }
  // If another tile with the same bytes came first, that one stays and this call changes nothing.
  store.tiles.try_emplace(hash, tile);
  return hash;
}

std::string register_blob(ContentStore &store, const doc::SharedBytes &bytes) {
  static const std::vector<std::uint8_t> kEmpty;
  // Null bytes hash like an empty vector, so both give the same key.
  const std::vector<std::uint8_t> &data = bytes ? *bytes : kEmpty;
  std::string hash = content_hash_hex(data);
  // Null is replaced by an empty vector, so the store never holds a null blob.
  store.blobs.try_emplace(hash,
                          bytes ? bytes : std::make_shared<const std::vector<std::uint8_t>>());
  return hash;
}

std::optional<std::string> register_optional_blob(ContentStore &store,
                                                  const doc::SharedBytes &bytes) {
  // Unlike `register_blob`, empty data counts as absent here: no hash is returned and nothing is
  // stored.
  if (!bytes || bytes->empty())
    return std::nullopt;
  return register_blob(store, bytes);
}

SurfaceM surface_to_manifest(const raster::Surface &surface, ContentStore &store) {
  SurfaceM record;
  record.format = surface.format;
  record.default_pixel = hex_encode(surface.default_pixel);
  record.tiles.reserve(surface.tiles.size());
  for (const auto &[key, tile] : surface.tiles)
    record.tiles.push_back(TileRef{key.tx, key.ty, register_tile(store, tile)});
  return record;
}

EffectsM effects_to_record(const doc::Effects &effects, ContentStore &store) {
  return EffectsM{effects.enabled, effects.items, register_optional_blob(store, effects.psd_raw),
                  effects.reference};
}

LayerCompM comp_to_record(const doc::LayerComp &comp, ContentStore &store) {
  LayerCompM record;
  record.id = static_cast<std::uint32_t>(comp.id);
  record.name = comp.name;
  // An absent comment and an empty one become the same empty string in the record.
  record.comment = comp.comment.value_or(std::string());
  record.apply_visibility = comp.apply_visibility;
  record.apply_position = comp.apply_position;
  record.apply_appearance = comp.apply_appearance;
  record.states.reserve(comp.states.size());
  for (const doc::CompState &state : comp.states) {
    const doc::CompAppearance &a = state.appearance;
    // A comp state carries effects of its own, so their raw data is registered in the store as
    // well.
    record.states.push_back(CompStateM{
        state.id, state.visible, state.position,
        CompAppearanceM{a.blend, a.opacity, a.fill_opacity, effects_to_record(a.effects, store)}});
  }
  return record;
}

} // namespace format
