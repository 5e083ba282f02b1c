/*
 * Small helpers that the layer commands build on: they find the target layer, make new layers and
 * look up places in the layer tree. Layer lists are stored from bottom to top while panel rows run
 * from top to bottom, so code that turns one into the other walks backwards. To replace a removed
 * active layer, next_active_candidates has to run while the layer is still in the tree, and
 * first_existing then picks from its answer after the removal.
 */
#include "layer_cmds/structure_support.hpp"

#include "layer_cmds/layer_nav_commands.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::layer_cmds {
namespace {

// A group's own row comes before those of its children, whether or not the group is expanded.
void collect_all_rows(std::span<const doc::Layer> layers, std::vector<std::uint64_t> &rows) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    rows.push_back(it->id);
    if (const auto *children = doc::children_of(*it))
      collect_all_rows(*children, rows);
  }
}

} // namespace

EngineResult<std::uint64_t> layer_or_active(const Engine &engine, const nlohmann::json &params) {
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  // A numeric id comes back unchecked, so the caller still has to look the layer up.
  if (*named)
    return **named;
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  return *entry->active_layer;
}

// Differs from layer_or_active for `"layer": null`: that counts as named here but means the active
// layer there.
bool names_layer(const nlohmann::json &params) {
  return params.is_object() && params.contains("layer");
}

bool has_background(const doc::Document &document) {
  if (document.layers.empty())
    return false;
  const doc::Layer &bottom = document.layers.front();
  return std::holds_alternative<doc::RasterContent>(bottom.content) && !bottom.clipped &&
         bottom.locks.transparency && bottom.locks.position;
}

bool is_background(const doc::Document &document, std::uint64_t id) {
  return has_background(document) && document.layers.front().id == id;
}

color::PixelFormat layer_pixel_format(const doc::Document &document) {
  color::ColorMode mode = document.mode;
  if (color::is_grey_like(mode))
    mode = color::ColorMode::Grayscale;
  else if (color::is_rgb_like(mode))
    mode = color::ColorMode::Rgb;
  return {mode, document.depth, true};
}

doc::Layer new_group_layer(std::string name) {
  doc::GroupContent content;
  content.expanded = true;
  doc::Layer group = doc::new_layer(std::move(name), std::move(content));
  group.blend = doc::BlendMode::PassThrough;
  return group;
}

doc::Layer new_pixel_layer(std::string name, raster::Surface surface) {
  return doc::new_layer(std::move(name), doc::RasterContent{std::move(surface)});
}

std::vector<std::uint64_t> next_active_candidates(const doc::Document &document, std::uint64_t id) {
  std::vector<std::uint64_t> rows = layer_panel_rows(document.layers);
  auto at = std::find(rows.begin(), rows.end(), id);
  if (at == rows.end()) {
    rows.clear();
    collect_all_rows(document.layers, rows);
    at = std::find(rows.begin(), rows.end(), id);
    if (at == rows.end())
      return {};
  }
  // With rows 5, 4, 3, 2 and id 4 the candidates are 3, 2, then 5. Children of a removed group may
  // be among them, which first_existing skips.
  std::vector<std::uint64_t> candidates(at + 1, rows.end());
  for (auto it = std::make_reverse_iterator(at); it != rows.rend(); ++it)
    candidates.push_back(*it);
  return candidates;
}

std::optional<std::uint64_t> first_existing(const doc::Document &document,
                                            const std::vector<std::uint64_t> &candidates) {
  for (const std::uint64_t id : candidates)
    if (doc::find_layer_by_id(document.layers, id))
      return id;
  return std::nullopt;
}

const std::vector<doc::Layer> *parent_list(const doc::Document &document, std::uint64_t id) {
  doc::IndexPath path;
  if (!doc::layer_index_path(document.layers, id, path))
    return nullptr;
  const std::vector<doc::Layer> *list = &document.layers;
  // The last index is the layer's own place in its list, so it is not followed: path 2, 0, 1
  // descends through 2 and 0 only.
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    list = doc::children_of((*list)[path[i]]);
  return list;
}

std::vector<doc::Layer> *parent_list(doc::Document &document, std::uint64_t id) {
  // The cast to const selects the other overload; without it this function would call itself
  // forever. Casting const away again is allowed because the document was passed in as non-const.
  return const_cast<std::vector<doc::Layer> *>(
      parent_list(static_cast<const doc::Document &>(document), id));
}

} // namespace engine::layer_cmds
