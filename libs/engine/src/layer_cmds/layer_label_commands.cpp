// "layer.setLabelColor": the Layers panel's colour label of the selected layers (or the "layer"
// one) and of every layer inside them, in one "Layer Color" step that redraws nothing.

#include "layer_cmds/layer_visibility_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/label_color.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

EngineError label_color_error(std::string message) {
  return invalid_params_error("layer.setLabelColor", std::move(message));
}

// The given layers and every layer inside them, in document order.
std::vector<std::uint64_t> with_descendants(const doc::Document &document,
                                            const std::vector<std::uint64_t> &roots) {
  // Ids that are not found add no path and are dropped silently; set_label_color refuses them
  // before it calls this.
  std::vector<doc::IndexPath> paths;
  for (const std::uint64_t root : roots) {
    doc::IndexPath path;
    if (doc::layer_index_path(document.layers, root, path))
      paths.push_back(std::move(path));
  }
  std::vector<std::uint64_t> out;
  // A layer belongs if its index path begins with a root's path: root [1] takes [1], [1, 0] and
  // [1, 2, 0], but not [0, 1]. Since the document is walked just once, a layer selected together
  // with its group is still listed once.
  for (const doc::FlatEntry &entry : doc::flatten_layers(document)) {
    const bool inside = std::any_of(paths.begin(), paths.end(), [&](const doc::IndexPath &path) {
      // The length test must come first, as std::equal would otherwise read past the end of a
      // shorter path.
      return entry.path.size() >= path.size() &&
             std::equal(path.begin(), path.end(), entry.path.begin());
    });
    if (inside)
      out.push_back(entry.layer->id);
  }
  return out;
}

} // namespace

EngineResult<json> set_label_color(Engine &engine, const json &params) {
  if (!params.is_object())
    return std::unexpected(label_color_error("expected an object"));
  // A missing, non-string or unknown colour all end as nullopt and share one error.
  const auto colour_it = params.find("color");
  const auto colour = colour_it != params.end() && colour_it->is_string()
                          ? doc::parse_label_color(colour_it->get_ref<const std::string &>())
                          : std::nullopt;
  if (!colour)
    return std::unexpected(
        label_color_error("`color` must be a layer colour id (none, red, orange, yellow, green, "
                          "seafoam, blue, indigo, magenta, fuchsia, violet, gray)"));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::vector<std::uint64_t> roots;
  // A `layer` key replaces the selection altogether; even a null value is refused instead of
  // falling back to it.
  if (const auto it = params.find("layer"); it != params.end()) {
    // JSON built from signed integers holds a signed number even for valid ids, so non-negative
    // signed values are accepted too.
    if (!(it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)))
      return std::unexpected(label_color_error("`layer` must be an unsigned integer"));
    roots.push_back(it->get<std::uint64_t>());
  } else {
    roots = selected_layer_ids(*entry);
    if (roots.empty())
      return std::unexpected(label_color_error("no layer selected"));
  }
  const doc::Document &document = *entry->state;
  // All roots are checked before anything is edited, so one bad id fails the whole request.
  for (const std::uint64_t id : roots)
    if (!doc::find_layer_by_id(document.layers, id))
      return std::unexpected(EngineError::no_such_layer(id));
  const std::vector<std::uint64_t> ids = with_descendants(document, roots);
  // Choosing the colour all these layers already have pushes no step. The lookup needs no null
  // check because the ids were just taken from this document.
  const bool changed = std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
    return doc::find_layer_by_id(document.layers, id)->label != *colour;
  });
  if (changed) {
    // The edit goes into a copy that the commit installs as the new state. `document` refers to
    // the old state, so it must not be used after the commit.
    doc::Document next = document;
    for (const std::uint64_t id : ids)
      doc::layer_by_index_path(next, id)->label = *colour;
    commit_document_state(engine, std::move(next), "Layer Color");
    // The entry is fetched again and marked after the commit, so that the mark belongs to the new
    // state.
    active_entry(engine)->changed_region = ChangedRegion{true, {}};
  }
  // `layers` names every layer covered, descendants included, even when `changed` is false.
  return json{{"changed", changed}, {"color", colour_it->get<std::string>()}, {"layers", ids}};
}

} // namespace engine::layer_cmds
