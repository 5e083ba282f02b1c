#pragma once
// A document for the layer structure tests, written as one line of layer words, bottom first:
// a name, "*" after it for a clipped layer, "[...]" after it for a group with those children
// ("G[A B*]"), "Background" for the locked Background layer, "-" before a name for a hidden
// layer, "_" for a space inside a name ("Layer_1"). The same notation reads the tree back, so a
// test states a command's effect as two lines. The session runs the real catalogue.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace structure_test {

using nlohmann::json;

inline std::string tree_text(const std::vector<doc::Layer> &layers) {
  std::string out;
  for (const doc::Layer &layer : layers) {
    if (!out.empty())
      out += ' ';
    if (!layer.visible)
      out += '-';
    std::string name = layer.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    out += name;
    if (layer.clipped)
      out += '*';
    if (const auto *children = doc::children_of(layer))
      out += "[" + tree_text(*children) + "]";
  }
  return out;
}

// Reads layer words up to the end or a closing bracket.
inline std::vector<doc::Layer> parse_tree(std::string_view &text) {
  std::vector<doc::Layer> layers;
  while (!text.empty()) {
    if (text.front() == ' ') {
      text.remove_prefix(1);
      continue;
    }
    if (text.front() == ']') {
      text.remove_prefix(1);
      break;
    }
    const bool hidden = text.front() == '-';
    if (hidden)
      text.remove_prefix(1);
    const std::size_t end = text.find_first_of(" *[]");
    std::string name(text.substr(0, end));
    std::replace(name.begin(), name.end(), '_', ' ');
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    const bool clipped = !text.empty() && text.front() == '*';
    if (clipped)
      text.remove_prefix(1);
    doc::Layer layer = engine_test::pixel_layer(name);
    if (!text.empty() && text.front() == '[') {
      text.remove_prefix(1);
      doc::GroupContent group;
      group.expanded = true;
      group.children = parse_tree(text);
      layer = doc::new_layer(name, std::move(group));
      layer.blend = doc::BlendMode::PassThrough;
    }
    if (name == "Background")
      layer.locks.transparency = layer.locks.position = true;
    layer.visible = !hidden;
    layer.clipped = clipped;
    layers.push_back(std::move(layer));
  }
  return layers;
}

struct StructureSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::map<std::string, std::uint64_t> ids;

  explicit StructureSession(std::string_view tree, std::uint32_t width = 16,
                            std::uint32_t height = 16) {
    doc::Document document = engine_test::small_document(width, height, 0);
    document.layers = parse_tree(tree);
    engine::add_document(engine, std::move(document));
    remember_ids();
  }
  void remember_ids() {
    for (const auto &flat : doc::flatten_layers(doc()))
      ids.try_emplace(flat.layer->name, flat.layer->id);
  }
  const doc::Document &doc() { return *entry().state; }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  std::string tree() { return tree_text(doc().layers); }
  const doc::Layer &layer(const std::string &name) {
    return *doc::find_layer_by_id(doc().layers, ids.at(name));
  }
  doc::Layer &edit_layer(const std::string &name) {
    auto &document = const_cast<doc::Document &>(doc());
    return *doc::layer_by_index_path(document, ids.at(name));
  }
  // The active layer by name, then the selection (active included) by the given names.
  void select(const std::string &active, const std::vector<std::string> &others = {}) {
    std::vector<std::uint64_t> selected;
    for (const auto &name : others)
      selected.push_back(ids.at(name));
    selected.push_back(ids.at(active));
    engine::set_selected_layers(engine, selected, ids.at(active));
  }
  std::string active_name() {
    const auto &active = entry().active_layer;
    if (!active)
      return "none";
    const doc::Layer *layer = doc::find_layer_by_id(doc().layers, *active);
    return layer ? layer->name : "missing";
  }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    auto result = engine::execute_and_wait(engine, id, std::move(params));
    remember_ids();
    return result;
  }
};

} // namespace structure_test
