/*
 * Turns stored tip references inside a brush back into inline tiles, reading tip files through the
 * store's backend and keeping decoded tiles in a least-recently-used cache. Resolving a brush
 * walks its bitmap fields, loads each reference through the cache and overwrites the field in
 * place. The cache's lock, clock, byte count and entries are shared state and change together
 * under that lock.
 */
#include "engine/preset_store.hpp"

#include "preset_store/tile_json.hpp"
#include "preset_store/tip_file.hpp"
#include "preset_store/tip_loading.hpp"

#include "engine/presets_startup.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kFullTipReadLimit = 67108864;

std::uint64_t tile_bytes(const paint::GrayTile &tile) {
  return tile.samples ? tile.samples->size() * sizeof(std::uint16_t) : 0;
}

// Drops the least recently used tips until the cache is within its budget.
void trim_cache(TipCache &cache) {
  // The emptiness test ends the loop even when the byte count would still exceed the budget. The
  // search for the oldest entry is linear in the number of cached tips.
  while (cache.bytes > cache.budget && !cache.entries.empty()) {
    auto oldest = cache.entries.begin();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
      if (it->second.last_use < oldest->second.last_use)
        oldest = it;
    // The size has to be taken off before the erase, which destroys the tile it is computed from.
    cache.bytes -= tile_bytes(oldest->second.tile);
    cache.entries.erase(oldest);
  }
}

} // namespace

std::expected<paint::GrayTile, std::string> load_stored_tip(PresetStore &store,
                                                            const json &stored_tile) {
  const std::string key = stored_tile.value("key", std::string());
  const std::uint64_t width = stored_tile.value("width", std::uint64_t{0});
  const std::uint64_t height = stored_tile.value("height", std::uint64_t{0});
  if (!store.tip_sizes.contains(key))
    return std::unexpected(fmt::format("brush tip {} is not in the preset store", key));
  TipCache &cache = store.tip_cache;
  // The lock is held through the read and the decode, so two threads asking for the same tip do
  // not both decode it; the second finds the entry. Loads of other tips wait meanwhile.
  const std::lock_guard lock(cache.lock);
  if (const auto held = cache.entries.find(key); held != cache.entries.end()) {
    held->second.last_use = ++cache.clock;
    return held->second.tile;
  }
  auto bytes = store.backend.read(tip_file_name(key), kFullTipReadLimit);
  if (!bytes)
    return std::unexpected(fmt::format("brush tip {}: {}", key, bytes.error()));
  auto tile = decode_tip_file(*bytes, kFullTipSide);
  if (!tile)
    return std::unexpected(fmt::format("brush tip {}: {}", key, tile.error()));
  if (tile->width != width || tile->height != height)
    return std::unexpected(fmt::format("brush tip {} is {}\u00d7{} px, expected {}\u00d7{}", key,
                                       tile->width, tile->height, width, height));
  cache.bytes += tile_bytes(*tile);
  cache.entries[key] = {*tile, ++cache.clock};
  // The new entry carries the highest clock value, so it is dropped last. A tile larger than the
  // whole budget is evicted at once, yet the caller still gets it from the local copy.
  trim_cache(cache);
  return std::move(*tile);
}

std::expected<void, std::string> resolve_brush_tip(const Engine &engine, json &brush) {
  PresetStore *store = engine.presets ? engine.presets->brushes.store.get() : nullptr;
  for (const BitmapField &field : kBitmapFields) {
    json *slot = bitmap_slot(brush, field);
    // Fields that are absent or already inline are left alone, so a brush without references
    // resolves even when no store is attached.
    if (slot == nullptr || !slot->is_object() || !slot->contains("stored"))
      continue;
    // This reference points into the slot that is overwritten at the end of the pass, so it must
    // not be used after that assignment. If a later field fails, the earlier ones stay inline in
    // the brush.
    const json &stored = (*slot)["stored"];
    if (store == nullptr)
      return std::unexpected(
          fmt::format("brush tip {} is not available: no preset store is attached",
                      stored.value("key", std::string())));
    auto tile = load_stored_tip(*store, stored);
    if (!tile)
      return std::unexpected(tile.error());
    *slot = json{{field.inline_key, settings::gray_tile_json(*tile)}};
  }
  return {};
}

} // namespace engine
