/*
 * Moves layers of the active document, or duplicates them, and inserts them as one block beside or
 * inside a target layer. move_layers_to turns the JSON into a ReorderRequest, checks the target
 * against the current state and passes the request to reorder_layers. That function edits a
 * private copy and commits it only after placement, nesting depth and the Background's position
 * have been accepted. The request's ids have to be outermost layers in document order, because
 * each one is taken out of the tree on its own.
 */
#include "layer_cmds/reorder_commands.hpp"

#include "layer_cmds/clipping_repair.hpp"
#include "layer_cmds/layer_props_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

constexpr const char *move_id = "layer.moveTo";

EngineError move_error(std::string message) {
  return invalid_params_error(move_id, std::move(message));
}

// Equal paths count as prefixes too, so a caller that wants strict ancestors must compare the
// sizes as well. The path 1 is a prefix of 1,0 and of 1 itself, but not of 2,1.
bool is_prefix(const doc::IndexPath &prefix, const doc::IndexPath &path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The list a non-"into" insertion goes into: the target's own list.
EngineResult<std::vector<doc::Layer> *> enclosing_list(doc::Document &document,
                                                       const doc::IndexPath &path) {
  std::vector<doc::Layer> *list = &document.layers;
  // The last index is the target's place in its own list, so the walk stops one step short of it.
  // For the path 2,0,1 it enters layer 2, then that group's child 0, and returns the list in which
  // the target has index 1. A path of one index skips the loop and gives the document's top list.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    list = doc::children_of((*list)[path[i]]);
    if (!list)
      return std::unexpected(move_error("target's parent is not a group"));
  }
  return list;
}

// Looks up the target's path only now, after the moved layers have left the tree, since taking
// them out can shift the indexes of their siblings. On an error the caller drops the half-edited
// copy.
EngineResult<void> place_layers(doc::Document &next, const ReorderRequest &request,
                                std::vector<doc::Layer> moved) {
  doc::IndexPath path;
  if (!doc::layer_index_path(next.layers, request.target, path))
    return std::unexpected(EngineError::no_such_layer(request.target));
  if (request.position == "into") {
    auto *children = doc::children_of(*doc::layer_by_index_path(next, request.target));
    if (!children)
      return std::unexpected(move_error("target is not a group"));
    // Appending puts the block at the top of the group, because layer lists run from bottom to
    // top.
    std::move(moved.begin(), moved.end(), std::back_inserter(*children));
    return {};
  }
  const auto list = enclosing_list(next, path);
  if (!list)
    return std::unexpected(list.error());
  // With the target at index 2, "below" inserts at 2 and pushes the target up, while "above"
  // inserts at 3, just after it.
  const std::size_t at = request.position == "below" ? path.back() : path.back() + 1;
  (*list)->insert((*list)->begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  return {};
}

// Picks the layer that is active after the step. Copies give the last new one and the single form
// gives the moved layer. The listed form keeps the current active layer if the caller listed it,
// else takes the last one listed. The ids must not be empty, since front and back are read
// unchecked.
std::uint64_t chosen_active(const ReorderRequest &request, const ReorderResult &result) {
  if (request.copy)
    return result.new_ids.back();
  if (!request.listed)
    return request.ids.front();
  if (request.active &&
      std::find(request.given.begin(), request.given.end(), *request.active) != request.given.end())
    return *request.active;
  return request.given.back();
}

} // namespace

// Works in two passes: the first collects the paths of all listed layers, the second keeps those
// with no listed ancestor. Given a group 5 and its child 7, only 5 comes back, as 7 travels inside
// it. Ids that match no layer drop out silently, so callers that must report them check
// beforehand.
std::vector<std::uint64_t> layer_paths_for_ids(const doc::Document &document,
                                               const std::vector<std::uint64_t> &ids) {
  std::vector<doc::IndexPath> listed;
  for (const auto &entry : doc::flatten_layers(document))
    if (std::find(ids.begin(), ids.end(), entry.layer->id) != ids.end())
      listed.push_back(entry.path);
  std::vector<std::uint64_t> out;
  for (const auto &entry : doc::flatten_layers(document)) {
    if (std::find(ids.begin(), ids.end(), entry.layer->id) == ids.end())
      continue;
    // The strict size test matters: each listed layer's own path is in the list, and without the
    // test every layer would count as inside itself.
    const bool inside = std::any_of(listed.begin(), listed.end(), [&](const doc::IndexPath &p) {
      return p.size() < entry.path.size() && is_prefix(p, entry.path);
    });
    if (!inside)
      out.push_back(entry.layer->id);
  }
  return out;
}

EngineResult<doc::Layer> duplicate_layer_for_copy(const doc::Document &document, std::uint64_t id) {
  const doc::Layer *source = doc::find_layer_by_id(document.layers, id);
  if (!source)
    return std::unexpected(EngineError::no_such_layer(id));
  doc::Layer copy = *source;
  // Until this call the duplicate carries the ids of its source, and two layers in one document
  // would answer to the same id.
  doc::assign_fresh_ids(copy);
  copy.name = doc::copy_name(document, source->name);
  if (is_background_layer(document, id))
    copy.locks = {};
  return copy;
}

// Edits a copy of the state from start to end, so each error return before the commit leaves the
// document and its history as they were.
EngineResult<ReorderResult> reorder_layers(Engine &engine, std::string step_name,
                                           const ReorderRequest &request) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // Has to be captured before the loop below removes the layers from their old places. Copying
  // takes nothing out, so it goes on with an empty record.
  const ClippingRecord record =
      request.copy ? ClippingRecord{} : capture_clipping(next, request.ids);
  ReorderResult result;
  std::vector<doc::Layer> moved;
  for (const std::uint64_t id : request.ids) {
    if (request.copy) {
      auto copy = duplicate_layer_for_copy(next, id);
      if (!copy)
        return std::unexpected(copy.error());
      result.new_ids.push_back(copy->id);
      moved.push_back(std::move(*copy));
      continue;
    }
    // An id nested in a layer removed earlier in this loop would no longer be found and would fail
    // the whole step, which is why the ids must be outermost.
    auto removed = doc::remove_layer_by_id(next, id);
    if (!removed)
      return std::unexpected(EngineError::no_such_layer(id));
    moved.push_back(std::move(*removed));
  }
  if (auto placed = place_layers(next, request, std::move(moved)); !placed)
    return std::unexpected(placed.error());
  // Depth is measured on the finished tree, because it depends both on where the target sits and
  // on the groups inside the moved layers.
  if (doc::max_group_depth(next) > doc::MAX_GROUP_DEPTH)
    return std::unexpected(EngineError::message(fmt::format(
        "{} would nest layers deeper than {} groups", "Reorder Layer", doc::MAX_GROUP_DEPTH)));
  // Testing the result covers several cases at once: moving the Background away, or putting a
  // layer or a copy below it, each leaves another layer at the front. Without a recorded
  // Background there is nothing to enforce.
  if (request.background && (next.layers.empty() || next.layers.front().id != *request.background))
    return std::unexpected(
        EngineError::message("the Background layer stays at the bottom of the stack (Layer "
                             "\u203a New \u203a Layer from Background makes it a normal layer)"));
  repair_clipping(next, request.copy ? result.new_ids : request.ids, record, false);
  result.moved = request.ids.size();
  result.active = chosen_active(request, result);
  commit_document_state(engine, std::move(next), std::move(step_name),
                        ActiveLayerChoice{false, result.active});
  return result;
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// A JSON value may hold a non-negative integer in signed or unsigned form, and both are accepted.
// The unsigned test comes first, so large unsigned values never pass through the signed
// conversion. Floating-point values such as 3.0 are refused.
bool is_id(const json &value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Keeps the caller's order, because the last id listed can become the active layer.
EngineResult<std::vector<std::uint64_t>> listed_layers(const json &value) {
  if (!value.is_array() || value.empty())
    return std::unexpected(move_error("`layers` must be a nonempty array of ids"));
  std::vector<std::uint64_t> ids;
  for (const json &element : value) {
    if (!is_id(element))
      return std::unexpected(move_error("every layer id must be an unsigned integer"));
    const auto id = element.get<std::uint64_t>();
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
      return std::unexpected(move_error("duplicate layer id"));
    ids.push_back(id);
  }
  return ids;
}

// The single form: "layer" or the active layer.
EngineResult<std::uint64_t> single_layer(const DocumentEntry &entry, const json &params) {
  if (const auto it = params.find("layer"); it != params.end() && is_id(*it))
    return it->get<std::uint64_t>();
  if (!entry.active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  return *entry.active_layer;
}

// Fills the request without changing anything. The position defaults to "above", and a copy is
// made only when "copy" is the boolean true.
EngineResult<ReorderRequest> read_request(const DocumentEntry &entry, const json &params) {
  ReorderRequest request;
  const auto target = params.find("target");
  if (target == params.end() || !is_id(*target))
    return std::unexpected(move_error("missing `target`"));
  request.target = target->get<std::uint64_t>();
  request.position = "above";
  if (const auto it = params.find("position"); it != params.end()) {
    if (!it->is_string() || (*it != "above" && *it != "below" && *it != "into"))
      return std::unexpected(move_error("position must be above, below, or into"));
    request.position = it->get<std::string>();
  }
  const auto copy = params.find("copy");
  request.copy = copy != params.end() && copy->is_boolean() && copy->get<bool>();
  const auto layers = params.find("layers");
  if (layers != params.end() && params.contains("layer"))
    return std::unexpected(move_error("give either `layer` or `layers`, not both"));
  request.listed = layers != params.end();
  if (request.listed) {
    auto ids = listed_layers(*layers);
    if (!ids)
      return std::unexpected(ids.error());
    request.given = std::move(*ids);
  } else {
    const auto id = single_layer(entry, params);
    if (!id)
      return std::unexpected(id.error());
    request.given = {*id};
  }
  // Existence is checked before the ids are reduced to outermost layers, since that reduction
  // would drop an unknown id without a word.
  const doc::Document &document = *entry.state;
  for (const std::uint64_t id : request.given)
    if (!doc::find_layer_by_id(document.layers, id))
      return std::unexpected(EngineError::no_such_layer(id));
  if (!doc::find_layer_by_id(document.layers, request.target))
    return std::unexpected(EngineError::no_such_layer(request.target));
  request.ids = layer_paths_for_ids(document, request.given);
  request.active = entry.active_layer;
  // Stays empty when the bottom layer is not a Background, which turns off the later check on the
  // bottom of the stack.
  if (!document.layers.empty() && is_background_layer(document, document.layers.front().id))
    request.background = document.layers.front().id;
  return request;
}

// Refuses a target that would travel with the moved layers. The target must exist, as its path is
// dereferenced without a test; read_request has made sure of that.
EngineResult<void> check_target(const doc::Document &document, const ReorderRequest &request) {
  const auto target_path = doc::index_path_of(document, request.target);
  for (const std::uint64_t id : request.ids) {
    const auto path = doc::index_path_of(document, id);
    if (!path || !is_prefix(*path, *target_path))
      continue;
    // For a path already known to be a prefix, equal length means the same layer. Copying a layer
    // above or below itself is allowed because the original stays in place as the anchor.
    const bool itself = path->size() == target_path->size();
    if (!(itself && request.copy && request.position != "into"))
      return std::unexpected(
          move_error("target cannot be one of the moved layers or its descendant"));
  }
  if (request.position == "into" &&
      !doc::children_of(*doc::find_layer_by_id(document.layers, request.target)))
    return std::unexpected(move_error("target is not a group"));
  return {};
}

} // namespace

EngineResult<json> move_layers_to(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  auto request = read_request(*entry, params);
  if (!request)
    return std::unexpected(request.error());
  // Moving a single layer next to itself changes nothing, so it succeeds without a history step.
  // This has to come before check_target, which would refuse it.
  if (!request->listed && !request->copy && request->ids.size() == 1 &&
      request->ids.front() == request->target)
    return json();
  if (auto checked = check_target(*entry->state, *request); !checked)
    return std::unexpected(checked.error());
  const auto result =
      reorder_layers(engine, request->copy ? "Duplicate Layer" : "Reorder Layers", *request);
  if (!result)
    return std::unexpected(result.error());
  if (!request->listed)
    return request->copy ? json{{"layer", result->new_ids.front()}} : json();
  // Follows the commit, because the ids of copies exist only in the committed document. A move
  // selects the ids as the caller gave them, including those nested in another listed layer.
  set_selected_layers(engine, request->copy ? result->new_ids : request->given, result->active);
  json answer{{"moved", result->moved}};
  if (request->copy)
    answer["layers"] = result->new_ids;
  return answer;
}

} // namespace engine::layer_cmds
