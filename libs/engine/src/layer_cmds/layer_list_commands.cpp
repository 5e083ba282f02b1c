/*
 * Answers a query for a document's layers as JSON, either nested or flat, without changing
 * anything. list_layers picks the document, collects the selection and active layer once into a
 * ListContext, and passes it down the recursion that builds the records. Both forms run through
 * the stored layers backwards and share layer_record, so they differ only in how nesting is
 * expressed. Bounds are computed from the layers' content on each request.
 */
#include "layer_cmds/layer_list_commands.hpp"

#include "engine/availability.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/layer_pixels.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/surface_bounds.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

constexpr const char *list_id = "layer.list";
// Bounds the recursion in both forms, with top layers at depth 0. Layers at depth 255 are still
// listed; below that, the tree form gives a group an empty `children` array and the flat form
// leaves the layers out.
constexpr std::size_t deepest_listed = 255;

// The right and bottom edges are exclusive, so equal edges already mean that there is no content.
std::optional<geom::IntRect> non_empty(const geom::IntRect &rect) {
  if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
    return std::nullopt;
  return rect;
}

struct ListContext {
  std::vector<std::uint64_t> selected;
  std::optional<std::uint64_t> active;
  bool flat = false;
};

// `bounds` is [x, y, width, height], so {10, 20, 110, 70} becomes [10, 20, 100, 50]; it stays null
// for a layer without content. `active` is false for every layer when the document has no active
// one.
json layer_record(const doc::Layer &layer, const ListContext &context) {
  json bounds;
  if (const auto rect = layer_tree_bounds(layer))
    bounds = {rect->x0, rect->y0, std::max(rect->x1 - rect->x0, 0),
              std::max(rect->y1 - rect->y0, 0)};
  return json{{"id", layer.id},
              {"name", layer.name},
              {"kind", layer_kind_name(layer)},
              {"visible", layer.visible},
              {"bounds", std::move(bounds)},
              {"selected", std::find(context.selected.begin(), context.selected.end(), layer.id) !=
                               context.selected.end()},
              {"active", context.active == layer.id}};
}

// Only layers that can hold children get a `children` key, so an empty group shows an empty array
// and a plain layer no key at all.
json tree_records(const std::vector<doc::Layer> &layers, const ListContext &context,
                  std::size_t depth) {
  json out = json::array();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    json record = layer_record(*it, context);
    if (const auto *children = doc::children_of(*it))
      record["children"] =
          depth < deepest_listed ? tree_records(*children, context, depth + 1) : json::array();
    out.push_back(std::move(record));
  }
  return out;
}

// Appends to `out`, which must already be an array. A group's record is pushed before its
// children's, so a `parent` id always refers to an earlier record; it is null at the top level.
void flat_records(const std::vector<doc::Layer> &layers, const ListContext &context,
                  std::size_t depth, std::optional<std::uint64_t> parent, json &out) {
  if (depth > deepest_listed)
    return;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    json record = layer_record(*it, context);
    record["depth"] = depth;
    record["parent"] = parent ? json(*parent) : json();
    out.push_back(std::move(record));
    if (const auto *children = doc::children_of(*it))
      flat_records(*children, context, depth + 1, it->id, out);
  }
}

// Without `document`, or with null, the active document is meant. The returned pointer is borrowed
// from the engine and is only good while its document list stays as it is.
EngineResult<const DocumentEntry *> listed_entry(const Engine &engine, const json &params) {
  const auto it = params.find("document");
  if (it == params.end() || it->is_null()) {
    const DocumentEntry *entry = active_entry(engine);
    if (!entry)
      return std::unexpected(EngineError::no_document());
    return entry;
  }
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
    return std::unexpected(invalid_params_error(list_id, "`document` must be an index"));
  const auto index = it->get<std::uint64_t>();
  if (index >= engine.documents.size())
    return std::unexpected(EngineError::message(fmt::format("no document at index {}", index)));
  return &engine.documents[index];
}

} // namespace

// A group's bounds are the union of its children's, at any depth: {0, 0, 10, 10} and {20, 5, 30,
// 40} join to {0, 0, 30, 40}. Visibility is not considered, so hidden layers count.
std::optional<geom::IntRect> layer_tree_bounds(const doc::Layer &layer) {
  if (const auto *children = doc::children_of(layer)) {
    std::optional<geom::IntRect> joined;
    for (const doc::Layer &child : *children) {
      // Children without content are skipped; joining an empty rectangle instead could stretch the
      // union to a place where nothing is.
      const auto bounds = layer_tree_bounds(child);
      if (!bounds)
        continue;
      joined =
          joined ? geom::IntRect{std::min(joined->x0, bounds->x0), std::min(joined->y0, bounds->y0),
                                 std::max(joined->x1, bounds->x1), std::max(joined->y1, bounds->y1)}
                 : *bounds;
    }
    return joined;
  }
  const raster::Surface *surface = compose::layer_content_surface(layer);
  return surface ? non_empty(raster::content_bounds(*surface)) : std::nullopt;
}

} // namespace engine

namespace engine::layer_cmds {

// Parameters that are not an object are treated as none given, which lists the active document as
// a tree.
EngineResult<json> list_layers(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto entry = listed_entry(engine, params);
  if (!entry)
    return std::unexpected(entry.error());
  ListContext context;
  // A null `flat` counts as absent, but any other non-boolean value is an error, not a guess at
  // true or false.
  if (const auto it = params.find("flat"); it != params.end() && !it->is_null()) {
    if (!it->is_boolean())
      return std::unexpected(invalid_params_error(list_id, "`flat` must be true or false"));
    context.flat = it->get<bool>();
  }
  context.selected = selected_layer_ids(**entry);
  context.active = (*entry)->active_layer;
  json layers = json::array();
  if (context.flat)
    flat_records((*entry)->state->layers, context, 0, std::nullopt, layers);
  else
    layers = tree_records((*entry)->state->layers, context, 0);
  return json{{"activeLayer", context.active ? json(*context.active) : json()},
              {"layers", std::move(layers)}};
}

} // namespace engine::layer_cmds
