/*
 * Keeps the current brush and its preset name under "lastBrush" in the preference record, and
 * brings them back from there. refresh_brush_state compares two revision numbers and, when they
 * differ, writes the brush with its large bitmaps replaced by references into the preset store.
 * restore_last_brush reads the entry back over the default brush, checks it and resolves the tip.
 * Both end by setting kept_revision equal to revision, which marks the brush as kept.
 */
#include "engine/last_brush.hpp"

#include "brush_cmds/brush_merge.hpp"
#include "brush_cmds/current_brush.hpp"
#include "prefs_cmds/preference_store.hpp"
#include "preset_store/tile_json.hpp"

#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"

#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::uint32_t kKeptSide = 96;
constexpr std::string_view kRestoreCommand = "brush.restore";

// Both sides must fit: 96 × 96 stays inline, 97 × 20 goes to the store. An absent side counts as
// 0.
bool small_tile(const json &tile) {
  return tile.value("width", std::uint64_t{0}) <= kKeptSide &&
         tile.value("height", std::uint64_t{0}) <= kKeptSide;
}

// The store's reference to the image of a large inline bitmap, when the store holds it.
std::optional<json> stored_reference(const Engine &engine, const json &value,
                                     std::string_view inline_key) {
  const PresetStore *store = engine.presets ? engine.presets->brushes.store.get() : nullptr;
  const auto image = settings::gray_tile_from_json(value[std::string(inline_key)]);
  if (store == nullptr || !image)
    return std::nullopt;
  auto stored = share_stored_tip(*store, *image);
  if (!stored)
    return std::nullopt;
  return json{{"stored", std::move(*stored)}};
}

// The brush with each bitmap as it can be kept, or none; the brush is copied only once every
// bitmap is known to keep, since a large tip that cannot is met again after every command.
std::optional<json> keepable_brush(const Engine &engine, const json &brush) {
  // Shares its index with kBitmapFields; an empty entry means the bitmap is copied unchanged.
  std::array<std::optional<json>, kBitmapFields.size()> kept;
  for (std::size_t i = 0; i < kBitmapFields.size(); ++i) {
    const json *slot = bitmap_slot(brush, kBitmapFields[i]);
    if (slot == nullptr)
      continue;
    if (!slot->is_object() || !slot->contains(kBitmapFields[i].inline_key) ||
        small_tile((*slot)[std::string(kBitmapFields[i].inline_key)]))
      continue;
    kept[i] = stored_reference(engine, *slot, kBitmapFields[i].inline_key);
    if (!kept[i])
      return std::nullopt;
  }
  json copy = brush;
  for (std::size_t i = 0; i < kBitmapFields.size(); ++i)
    if (kept[i])
      *bitmap_slot(copy, kBitmapFields[i]) = std::move(*kept[i]);
  return copy;
}

} // namespace

void refresh_brush_state(Engine &engine) {
  if (engine.brush.revision == engine.brush.kept_revision)
    return;
  auto brush = keepable_brush(engine, current_brush(engine));
  // kept_revision stays behind here, so the next call tries again.
  if (!brush)
    return;
  json value = {{"preset", engine.brush.preset ? json(*engine.brush.preset) : json()},
                {"brush", settings::brush_to_json(*brush)}};
  json record = prefs::current_preferences(engine);
  // A brush changed and then changed back has a new revision but an equal value; comparing first
  // avoids raising preferences_revision for nothing.
  if (record.value("lastBrush", json()) != value) {
    record["lastBrush"] = std::move(value);
    engine.preference_record = doc::JsonValue(std::move(record));
    ++engine.preferences_revision;
  }
  engine.brush.kept_revision = engine.brush.revision;
}

void restore_last_brush(Engine &engine) {
  const json &record = engine.preference_record.json();
  const auto kept = record.is_object() ? record.find("lastBrush") : record.end();
  if (!record.is_object() || kept == record.end() || !kept->is_object())
    return;
  const auto brush = kept->find("brush");
  if (brush == kept->end() || !brush->is_object())
    return;
  // Merging over the defaults fills in keys the kept entry lacks. Until this and the limit check
  // have passed, nothing in the engine is touched, so a bad entry leaves the brush as it was.
  auto restored = brush_from_params(default_brush_record(), *brush, kRestoreCommand);
  if (!restored || !validate_brush_record(*restored, kRestoreCommand))
    return;
  // A tip the store cannot give stays the reference it is.
  (void)resolve_brush_tip(engine, *restored);
  const auto preset = kept->find("preset");
  engine.brush.preset = preset != kept->end() && preset->is_string()
                            ? std::optional(preset->get<std::string>())
                            : std::nullopt;
  set_current_brush(engine, std::move(*restored));
  // set_current_brush has just raised the revision; matching it here stops the next refresh from
  // writing back what was just read.
  engine.brush.kept_revision = engine.brush.revision;
}

} // namespace engine
