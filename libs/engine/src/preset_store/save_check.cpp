/*
 * Writes the brush presets out only when their revision differs from the last one saved, and
 * describes a tile by its stored tip when the store already holds one with the same content.
 */
#include "engine/preset_store.hpp"

#include "engine/presets_startup.hpp"

#include "preset_store/tile_json.hpp"
#include "preset_store/tip_file.hpp"

#include "paint/tip_preview.hpp"
#include "settings/builtin_brushes.hpp"

#include <nlohmann/json.hpp>

namespace engine {

std::optional<nlohmann::json> share_stored_tip(const PresetStore &store,
                                               const paint::GrayTile &tile) {
  if (!tile.well_formed())
    return std::nullopt;
  std::string key = tip_content_name(tile);
  if (!store.tip_sizes.contains(key))
    return std::nullopt;
  return stored_tile_json(key, tile.width, tile.height, paint::tip_preview(tile, kPreviewSide));
}

void save_presets_if_changed(Engine &engine) {
  if (!engine.presets || !engine.presets->brushes.store)
    return;
  PresetStore &store = *engine.presets->brushes.store;
  const std::uint64_t revision = engine.presets->brush_presets_revision;
  if (store.saved_revision == revision)
    return;
  // preset_store_save returns at once for a value that is not an array, so such a list is first
  // replaced by an empty one, which it takes as no presets at all.
  if (!engine.presets->brushes.presets.json().is_array())
    engine.presets->brushes.presets = SharedJson::array();
  preset_store_save(store, engine.presets->brushes.presets.edit(),
                    settings::builtin_brush_preset_names());
  store.saved_revision = revision;
}

} // namespace engine
