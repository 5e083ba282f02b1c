/*
 * Toggles a link between the selected layers by giving them a shared group id or clearing the one
 * they share. The change is made on a copy of the document, then groups left with one member are
 * cleared, and the result is committed as one step.
 */
#include "layer_cmds/link_layers_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// Visits each layer before its children, at every depth, so groups nested inside others are
// reached as well.
void for_each_layer(std::vector<doc::Layer> &layers, const auto &fn) {
  for (doc::Layer &layer : layers) {
    fn(layer);
    if (auto *children = doc::children_of(layer))
      for_each_layer(*children, fn);
  }
}

// A link group of one layer links nothing: that layer's link is dropped.
void dissolve_single_links(doc::Document &document) {
  std::map<std::uint64_t, std::size_t> members;
  for_each_layer(document.layers, [&](doc::Layer &layer) {
    if (layer.link_group)
      ++members[*layer.link_group];
  });
  // Needs the finished counts, hence the second pass. If A, B and C share a group and A and B move
  // to a new one, C is left with a count of 1 and loses its link.
  for_each_layer(document.layers, [&](doc::Layer &layer) {
    if (layer.link_group && members[*layer.link_group] == 1)
      layer.link_group.reset();
  });
}

} // namespace

EngineResult<json> link_layers(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::vector<std::uint64_t> targets = selected_layer_ids(*entry);
  doc::Document next = *entry->state;
  std::vector<doc::Layer *> layers;
  for (const std::uint64_t id : targets)
    if (doc::Layer *layer = doc::layer_by_index_path(next, id))
      layers.push_back(layer);
  const bool one_group = !layers.empty() && layers.front()->link_group &&
                         std::all_of(layers.begin(), layers.end(), [&](const doc::Layer *layer) {
                           return layer->link_group == layers.front()->link_group;
                         });
  // Stays empty when the layers already form one group, so the assignment below then clears their
  // links.
  std::optional<std::uint64_t> group;
  if (!one_group) {
    group = doc::next_link_group(next);
    if (!group)
      return std::unexpected(
          invalid_params_error("layer.linkLayers", "no free link group id is left"));
  }
  for (doc::Layer *layer : layers)
    layer->link_group = group;
  dissolve_single_links(next);
  commit_document_state(engine, std::move(next), "Link Layers");
  return json{{"linked", !one_group}};
}

} // namespace engine::layer_cmds
