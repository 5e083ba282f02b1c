/*
 * Deletes layers by editing a copy of the document state and committing it as one step. The three
 * commands share an order: record the clipping relations while the layers still exist, remove the
 * layers, repair the clipping of those left, then refuse if the root list is empty. Because the
 * commit comes last, a refusal simply drops the copy and the document stays as it was. Each
 * command also works out which layer is active afterwards.
 */
#include "layer_cmds/delete_layer_commands.hpp"

#include "layer_cmds/clipping_repair.hpp"
#include "layer_cmds/reorder_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

using nlohmann::json;

EngineError last_layer_error() {
  return EngineError::message("a document must keep at least one layer");
}

// Removes the hidden layers of the list (a hidden group whole) and counts them.
std::size_t remove_hidden(std::vector<doc::Layer> &list) {
  std::size_t count = 0;
  std::erase_if(list, [&](const doc::Layer &layer) {
    if (layer.visible)
      return false;
    ++count;
    return true;
  });
  // The recursion runs over the survivors only, so a hidden group counts as one however many
  // layers it holds. A visible group stays even if everything in it was removed.
  for (doc::Layer &layer : list)
    if (auto *children = doc::children_of(layer))
      count += remove_hidden(*children);
  return count;
}

} // namespace

EngineError keep_one_layer_error() { return last_layer_error(); }

EngineResult<json> delete_selected_layers(Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::vector<std::uint64_t> selected = selected_layer_ids(*entry);
  doc::Document next = *entry->state;
  const std::vector<std::uint64_t> doomed = layer_paths_for_ids(next, selected);
  // The candidates must be gathered before the removal, while the active layer still has a place
  // in the tree to search from. Without an active layer the list is empty.
  const std::vector<std::uint64_t> candidates =
      entry->active_layer ? layer_cmds::next_active_candidates(next, *entry->active_layer)
                          : std::vector<std::uint64_t>{};
  const ClippingRecord clipping = capture_clipping(next, doomed);
  for (const std::uint64_t id : doomed)
    (void)doc::remove_layer_by_id(next, id);
  repair_clipping(next, {}, clipping, false);
  if (next.layers.empty())
    return std::unexpected(last_layer_error());
  const auto active = layer_cmds::first_existing(next, candidates);
  commit_document_state(engine, std::move(next), "Delete Layers", {false, active});
  // The count is that of the selection, not of the removals: a group and a layer inside it, both
  // selected, count as two.
  return json{{"deleted", selected.size()}};
}

} // namespace engine

namespace engine::layer_cmds {

using nlohmann::json;

EngineResult<json> delete_layer(Engine &engine, const json &params) {
  // Several selected layers are deleted together only when the parameters name no layer; an
  // explicit layer is deleted alone, whatever is selected.
  if (!names_layer(params))
    if (const DocumentEntry *entry = active_entry(engine);
        entry && selected_layer_ids(*entry).size() > 1)
      return delete_selected_layers(engine);
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const std::vector<std::uint64_t> candidates = next_active_candidates(next, *target);
  const std::uint64_t ids[] = {*target};
  const ClippingRecord clipping = capture_clipping(next, ids);
  if (!doc::remove_layer_by_id(next, *target))
    return std::unexpected(EngineError::no_such_layer(*target));
  repair_clipping(next, {}, clipping, false);
  if (next.layers.empty())
    return std::unexpected(keep_one_layer_error());
  // The active layer changes only if it is gone, either as the target itself or as part of a
  // deleted group. The replacement is the first candidate near the target that still exists.
  std::optional<std::uint64_t> active = entry->active_layer;
  if (active && !doc::find_layer_by_id(next.layers, *active))
    active = first_existing(next, candidates);
  commit_document_state(engine, std::move(next), "Delete Layer", {false, active});
  return json();
}

EngineResult<json> delete_hidden_layers(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // Hidden layers are listed from the flattened tree so that the clipping record covers those
  // inside groups too, before the removal below takes them away.
  std::vector<std::uint64_t> hidden;
  for (const auto &flat : doc::flatten_layers(next))
    if (!flat.layer->visible)
      hidden.push_back(flat.layer->id);
  const ClippingRecord clipping = capture_clipping(next, hidden);
  const std::size_t count = remove_hidden(next.layers);
  repair_clipping(next, {}, clipping, false);
  if (next.layers.empty())
    return std::unexpected(keep_one_layer_error());
  // If the active layer was hidden, lay in a hidden group or was never set, the last root layer
  // takes over. The empty check above is what makes reading that last element valid.
  std::optional<std::uint64_t> active = entry->active_layer;
  if (!active || !doc::find_layer_by_id(next.layers, *active))
    active = next.layers.back().id;
  commit_document_state(engine, std::move(next), "Delete Hidden Layers", {false, active});
  return json{{"deleted", count}};
}

} // namespace engine::layer_cmds
