/*
 * Changes the stacking order of layers, either by stepping one layer or by reversing the selected
 * ones. Both operations edit a copy of the active document and commit it only after their checks
 * pass, so an error leaves the open document as it was. A Background layer, found as the first
 * entry of the top-level list, has to remain first in both.
 */
#include "layer_cmds/arrange_commands.hpp"

#include "layer_cmds/clipping_repair.hpp"
#include "layer_cmds/layer_props_commands.hpp"
#include "layer_cmds/reorder_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace engine {
namespace {

using nlohmann::json;

// Limits the front and back commands to this many single steps; the loop normally ends sooner,
// when the layer can go no further.
constexpr std::int32_t most_places = 10000;
constexpr const char *background_stays =
    "the Background layer stays at the bottom of the stack (Layer \u203a New \u203a Layer from "
    "Background makes it a normal layer)";

std::optional<std::uint64_t> background_id(const doc::Document &document) {
  if (!document.layers.empty() && is_background_layer(document, document.layers.front().id))
    return document.layers.front().id;
  return std::nullopt;
}

// Replacing the extremes also matters for std::abs in arrange_layer, since the absolute value of
// the smallest 32-bit integer does not fit in the type.
std::int32_t bounded_steps(std::int32_t steps) {
  if (steps == std::numeric_limits<std::int32_t>::max())
    return most_places;
  if (steps == std::numeric_limits<std::int32_t>::min())
    return -most_places;
  return steps;
}

// The path must not be empty, and each index before the last must name a layer with children. For
// {2, 0, 1} the walk goes through layer 2, then its child 0, and returns that child's child 1.
doc::Layer &layer_at(doc::Document &document, const doc::IndexPath &path) {
  std::vector<doc::Layer> *list = &document.layers;
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    list = doc::children_of((*list)[path[i]]);
  return (*list)[path.back()];
}

} // namespace

EngineResult<json> arrange_layer(Engine &engine, const json &params, std::int32_t steps) {
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // A layer named in the parameters takes precedence over the active one.
  std::optional<std::uint64_t> id = *named ? *named : entry->active_layer;
  if (!id)
    return std::unexpected(EngineError::message("no active layer"));
  doc::Document next = *entry->state;
  const auto background = background_id(next);
  if (background == *id)
    return std::unexpected(EngineError::message("the Background layer can't be moved"));
  // With 0 steps the loop below never runs, and the call ends in the "can't move further" error.
  steps = bounded_steps(steps);
  const std::int32_t direction = steps > 0 ? 1 : -1;
  const std::uint64_t ids[] = {*id};
  // Must be captured before the first move, because repair_clipping compares the new order with
  // this record.
  const ClippingRecord record = capture_clipping(next, ids);
  std::int32_t made = 0;
  bool background_refused = false;
  for (std::int32_t pass = 0; pass < std::abs(steps); ++pass) {
    if (!doc::move_layer_by(next, *id, direction))
      break;
    // Undoes just the step that went below the Background; earlier steps stand. Sending b to the
    // back of [Background, a, b] gives [Background, b, a], with one step made.
    if (background && next.layers.front().id != *background) {
      (void)doc::move_layer_by(next, *id, -direction);
      background_refused = true;
      break;
    }
    ++made;
  }
  // The Background message appears only when the very first step was refused.
  if (made == 0)
    return std::unexpected(
        EngineError::message(background_refused ? background_stays : "layer can't move further"));
  repair_clipping(next, ids, record, false);
  commit_document_state(engine, std::move(next), "Arrange");
  return json();
}

EngineResult<json> reverse_layers(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const auto background = background_id(next);
  // Selected layers inside another selected one are not separate members, so a group and its own
  // child count as one.
  const std::vector<std::uint64_t> members = layer_paths_for_ids(next, selected_layer_ids(*entry));
  if (members.size() < 2)
    return std::unexpected(EngineError::message("select two or more layers to reverse"));
  // All paths and copies are gathered before the first write, since each write overwrites a layer
  // that another place still needs. With three members the places receive copies 2, 1, 0, so the
  // middle one stays put.
  std::vector<doc::IndexPath> paths;
  std::vector<doc::Layer> copies;
  for (const std::uint64_t id : members) {
    paths.push_back(*doc::index_path_of(next, id));
    copies.push_back(*doc::find_layer_by_id(next.layers, id));
  }
  // No member lies inside another, so writing one place never moves another's path.
  for (std::size_t i = 0; i < members.size(); ++i)
    layer_at(next, paths[i]) = std::move(copies[members.size() - 1 - i]);
  // Checked on the finished copy: if the Background was among the members and lost its place, the
  // copy is discarded.
  if (background && next.layers.front().id != *background)
    return std::unexpected(EngineError::message(background_stays));
  commit_document_state(engine, std::move(next), "Reverse");
  return json();
}

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> bring_forward(Engine &engine, const nlohmann::json &params) {
  return arrange_layer(engine, params, 1);
}
EngineResult<nlohmann::json> send_backward(Engine &engine, const nlohmann::json &params) {
  return arrange_layer(engine, params, -1);
}
// The largest and smallest 32-bit values are markers that bounded_steps turns into 10000 steps up
// or down.
EngineResult<nlohmann::json> bring_to_front(Engine &engine, const nlohmann::json &params) {
  return arrange_layer(engine, params, std::numeric_limits<std::int32_t>::max());
}
EngineResult<nlohmann::json> send_to_back(Engine &engine, const nlohmann::json &params) {
  return arrange_layer(engine, params, std::numeric_limits<std::int32_t>::min());
}
EngineResult<nlohmann::json> reverse(Engine &engine, const nlohmann::json &params) {
  return reverse_layers(engine, params);
}

} // namespace engine::layer_cmds
