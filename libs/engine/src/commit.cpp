#include "engine/commit.hpp"

#include "engine/doc_path.hpp"
#include "engine/edit_target.hpp"
#include "engine/run_command.hpp"
#include "state_tiles.hpp"
#include "surface_compare.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <cmath>

namespace engine {
namespace {

bool same_profile(const doc::Document &a, const doc::Document &b) {
  const auto bytes = [](const doc::Document &d) -> const std::vector<std::uint8_t> * {
    return d.icc_profile && d.icc_profile->icc_bytes ? d.icc_profile->icc_bytes.get() : nullptr;
  };
  if (!a.icc_profile || !b.icc_profile)
    return !a.icc_profile && !b.icc_profile;
  const auto *x = bytes(a);
  const auto *y = bytes(b);
  return x && y ? *x == *y : a.icc_profile == b.icc_profile;
}

bool same_channel(const doc::Channel &a, const doc::Channel &b) {
  return a.name == b.name && same_surface(a.surface, b.surface) && a.spot == b.spot &&
         a.color == b.color && a.opacity == b.opacity && a.indicates == b.indicates;
}

template <class T, class Eq>
bool same_list(const std::vector<T> &a, const std::vector<T> &b, Eq eq) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!eq(a[i], b[i]))
      return false;
  return true;
}

bool same_pattern(const doc::Pattern &a, const doc::Pattern &b) {
  return a.id == b.id && a.name == b.name && a.width == b.width && a.height == b.height &&
         same_surface(a.surface, b.surface);
}

void map_canvas_points(Engine &engine, DocumentEntry &entry, const doc::Document &before,
                       const std::optional<geom::Affine> &transform) {
  const doc::Document &after = *entry.state;
  const bool resized = !(before.size == after.size);
  if (!transform && !resized)
    return;
  const auto inside = [&](const CanvasPoint &p) {
    const double fx = std::floor(p.x), fy = std::floor(p.y);
    return fx >= 0 && fy >= 0 && fx < after.size.width && fy < after.size.height;
  };
  std::vector<CanvasPoint> kept;
  for (CanvasPoint p : entry.canvas_points) {
    if (transform) {
      const auto &m = transform->m;
      p = {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
    }
    if (inside(p))
      kept.push_back(p);
  }
  engine.dropped_points += entry.canvas_points.size() - kept.size();
  entry.canvas_points = std::move(kept);
}

} // namespace

void set_selected_layers(Engine &engine, std::vector<std::uint64_t> ids,
                         std::optional<std::uint64_t> active) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return;
  entry->selected_layers = std::move(ids);
  if (active) {
    entry->active_layer = active;
    entry->anchor_layer = active;
  }
  sync_layer_selection(*entry);
  history_set_top_selection(entry->history, entry_selection(*entry));
}

std::optional<std::uint32_t> single_channel_restriction(const Engine &engine, std::string_view id,
                                                        const nlohmann::json &prepared) {
  if (!command_edits_target(id) || parse_edit_target(prepared).kind != EditTarget::Kind::Pixels)
    return std::nullopt;
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || entry->channel_target.kind != ChannelTarget::Kind::Color)
    return std::nullopt;
  return entry->channel_target.index;
}

bool same_canvas(const doc::Document &a, const doc::Document &b) {
  const auto same_quick_mask = [&] {
    if (!a.quick_mask || !b.quick_mask)
      return !a.quick_mask && !b.quick_mask;
    return same_channel(*a.quick_mask, *b.quick_mask);
  };
  return a.size == b.size && a.resolution_dpi == b.resolution_dpi && a.mode == b.mode &&
         a.depth == b.depth && same_profile(a, b) &&
         same_list(a.channels, b.channels, same_channel) && a.global_light == b.global_light &&
         same_quick_mask() && same_list(a.patterns, b.patterns, same_pattern) &&
         a.color_table == b.color_table && a.duotone == b.duotone;
}

ChangedRegion region_between(const doc::Document &earlier, const doc::Document &later) {
  ChangedRegion region;
  if (!same_canvas(earlier, later))
    return region;
  geom::IntRect rect{0, 0, 0, 0};
  region.known = changed_region(earlier.layers, later.layers, earlier.size.width,
                                earlier.size.height, later.size.width, later.size.height, rect);
  region.rect = region.known ? rect : geom::IntRect{0, 0, 0, 0};
  return region;
}

void keep_untargeted_channels(const doc::Document &previous, doc::Document &next,
                              std::uint64_t layer, std::uint32_t channel) {
  const doc::Layer *old_layer = doc::find_layer_by_id(previous.layers, layer);
  const raster::Surface *source = old_layer ? layer_pixel_surface(*old_layer) : nullptr;
  doc::Layer *new_layer = doc::layer_by_index_path(next, layer);
  auto *raster = new_layer ? std::get_if<doc::RasterContent>(&new_layer->content) : nullptr;
  if (!source || !raster || !(raster->surface.format == source->format))
    return;
  raster::Surface &target = raster->surface;
  const std::size_t samples = target.format.samples_per_pixel();
  if (channel >= samples)
    return;

  std::vector<raster::TileKey> changed;
  for (const auto &[key, tile] : target.tiles) {
    const auto it = source->tiles.find(key);
    if (it == source->tiles.end() || it->second != tile)
      changed.push_back(key);
  }
  for (const auto &[key, tile] : source->tiles)
    if (!target.tiles.contains(key))
      changed.push_back(key);

  std::vector<float> before, after;
  for (const raster::TileKey key : changed) {
    const geom::IntRect rect = raster::tile_rect(key.tx, key.ty);
    raster::read_rect_f32_reuse(*source, rect, before);
    raster::read_rect_f32_reuse(target, rect, after);
    for (std::size_t i = 0; i < after.size(); ++i)
      if (i % samples != channel)
        after[i] = before[i];
    raster::write_rect_f32(target, rect, after);
  }
  raster::prune_default_tiles(target);
}

void commit_document_state(Engine &engine, doc::Document new_document, std::string step_name,
                           ActiveLayerChoice active) {
  DocumentEntry &entry = *active_entry(engine);
  DocPathScope path_scope = doc_path_scope_enter(
      entry.path ? std::optional<std::string_view>(*entry.path) : std::nullopt);
  const std::optional<geom::Affine> transform =
      std::exchange(engine.pending_canvas_transform, std::nullopt);
  const HistorySelection selection_before = entry_selection(entry);
  DocState previous = entry.state;

  if (engine.channel_target && entry.active_layer)
    keep_untargeted_channels(*previous, new_document, *entry.active_layer, *engine.channel_target);
  entry.state = std::make_shared<const doc::Document>(std::move(new_document));
  if (!active.keep)
    entry.active_layer = active.layer;
  sync_layer_selection(entry);
  revalidate_targets(entry);
  map_canvas_points(engine, entry, *previous, transform);

  const ChangedRegion region = region_between(*previous, *entry.state);

  const HistorySelection selection_after = entry_selection(entry);
  const bool merge = engine.coalesce_key && entry.coalesce_key &&
                     *engine.coalesce_key == *entry.coalesce_key && !entry.history.undo.empty();
  if (merge) {
    history_set_top_selection(entry.history, selection_after);
    previous.reset();
    // The newest step now leads to the merged state; what it remembers must say so.
    HistoryStep &top = entry.history.undo.back();
    const ChangedRegion merged = region_between(*top.state, *entry.state);
    top.change =
        make_step_change(entry.history, top.state, entry.state, {merged.known, merged.rect});
  } else {
    history_set_top_selection(entry.history, selection_before);
    StepChange change =
        make_step_change(entry.history, previous, entry.state, {region.known, region.rect});
    push_history_step(entry.history, std::move(step_name), std::move(previous), selection_after,
                      std::move(change));
    collect_entry_states(entry);
  }

  entry.coalesce_key = engine.coalesce_key;
  ++entry.revision;
  entry.changed_region = region;
  if (!region.known || !region.rect.empty())
    ++engine.cache_generation;
}

} // namespace engine
