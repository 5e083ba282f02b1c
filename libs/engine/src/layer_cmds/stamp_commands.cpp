/*
 * Bakes layers into pixels in a copy of the active document and commits that copy. stamp_down
 * chooses the road by the size of the selection: two or more layers go to stamp_selected, which
 * adds a new layer, and anything less goes to stamp_into_below, which replaces the layer under the
 * active one. Both composite through a second, temporary document that holds just the layers to
 * merge, so the rest of the document does not get into the result.
 */
#include "layer_cmds/stamp_commands.hpp"

#include "layer_cmds/reorder_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

EngineResult<void> require_params_object(std::string_view id, const nlohmann::json &params) {
  // Null counts as valid so that a command can be called with no parameters at all.
  if (params.is_object() || params.is_null())
    return {};
  return std::unexpected(invalid_params_error(std::string(id), "expected an object"));
}

doc::Layer merged_layer_from_document(const doc::Document &document, std::string name) {
  return layer_cmds::new_pixel_layer(
      std::move(name), compose::flatten_to_surface(document, doc::canvas_rect(document),
                                                   layer_cmds::layer_pixel_format(document)));
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

EngineResult<json> stamp_into_below(Engine &engine, const DocumentEntry &entry) {
  if (!entry.active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const std::uint64_t active = *entry.active_layer;
  doc::Document next = *entry.state;
  std::vector<doc::Layer> *list = parent_list(next, active);
  if (!list)
    return std::unexpected(EngineError::no_such_layer(active));
  const auto at = std::find_if(list->begin(), list->end(),
                               [&](const doc::Layer &layer) { return layer.id == active; });
  // The list runs from bottom to top, so its first layer has nothing beneath it and `at - 1` would
  // leave the list.
  if (at == list->begin())
    return std::unexpected(EngineError::message("there is no layer below to stamp into"));
  doc::Layer &below = *(at - 1);
  if (!std::holds_alternative<doc::RasterContent>(below.content))
    return std::unexpected(EngineError::message("the layer below is not a pixel layer"));
  const doc::Locks locks = doc::effective_locks(next, below.id);
  if (locks.pixels || locks.all)
    return std::unexpected(EngineError::message("the layer below is locked"));
  if (!at->visible)
    return std::unexpected(EngineError::message("the layer is hidden"));
  // A separate copy, because `below` and `at` refer to layers inside `next` and must stay valid
  // until the merged layer is stored there.
  doc::Document pair = next;
  pair.layers = {below, *at};
  // A hidden lower layer still contributes its pixels; its own visibility is put back on the
  // merged layer afterwards.
  pair.layers.front().visible = true;
  doc::Layer merged =
      new_pixel_layer(below.name, compose::stamp_visible(pair, layer_pixel_format(next)));
  // Keeping the id lets the merged layer stand in for the old one wherever that id is used.
  merged.id = below.id;
  merged.visible = below.visible;
  merged.locks = below.locks;
  merged.blend = below.blend;
  below = std::move(merged);
  commit_document_state(engine, std::move(next), "Stamp Down");
  return json{{"layer", active}};
}

EngineResult<json> stamp_selected(Engine &engine, const DocumentEntry &entry,
                                  const std::vector<std::uint64_t> &selected) {
  doc::Document next = *entry.state;
  const std::vector<std::uint64_t> listed = layer_paths_for_ids(next, selected);
  if (listed.empty())
    return std::unexpected(EngineError::message("no layers selected"));
  doc::Document copies = next;
  copies.layers.clear();
  // Hidden layers are left out of the picture, yet the last listed layer stays the anchor for name
  // and place even when it is hidden itself.
  for (const std::uint64_t id : listed)
    if (const doc::Layer *layer = doc::find_layer_by_id(next.layers, id); layer && layer->visible)
      copies.layers.push_back(*layer);
  if (copies.layers.empty())
    return std::unexpected(EngineError::message("the selected layers are all hidden"));
  const doc::Layer *anchor = doc::find_layer_by_id(next.layers, listed.back());
  // The name is read through `anchor` before insert_layer changes the tree that pointer leads
  // into.
  doc::Layer stamp = merged_layer_from_document(
      copies, fmt::format("{} (merged)", anchor ? anchor->name : "Layer"));
  const std::uint64_t id = doc::insert_layer(next, listed.back(), std::move(stamp));
  commit_document_state(engine, std::move(next), "Stamp Layers", {false, id});
  // Selecting comes after the commit, since the new id exists in the document only from then on.
  set_selected_layers(engine, {id}, id);
  return json{{"layer", id}};
}

} // namespace

EngineResult<json> stamp_down(Engine &engine, const json &params) {
  if (auto checked = require_params_object("layer.stampDown", params); !checked)
    return std::unexpected(checked.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::vector<std::uint64_t> selected = selected_layer_ids(*entry);
  if (selected.size() >= 2)
    return stamp_selected(engine, *entry, selected);
  return stamp_into_below(engine, *entry);
}

} // namespace engine::layer_cmds
