#include "doc/layer_tree.hpp"

namespace doc {

const Layer *find_layer_by_id(std::span<const Layer> layers, std::uint64_t id) noexcept {
  for (const Layer &layer : layers) {
    if (layer.id == id)
      return &layer;
    if (const auto *children = children_of(layer))
      if (const Layer *found = find_layer_by_id(*children, id))
        return found;
  }
  return nullptr;
}

bool layer_index_path(std::span<const Layer> layers, std::uint64_t id, IndexPath &path) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    path.push_back(i);
    if (layers[i].id == id)
      return true;
    if (const auto *children = children_of(layers[i]))
      if (layer_index_path(*children, id, path))
        return true;
    path.pop_back();
  }
  return false;
}

const Layer *layer_at_path(std::span<const Layer> layers, std::span<const std::size_t> path) {
  const Layer *layer = nullptr;
  for (std::size_t step : path) {
    if (layer) {
      const auto *children = children_of(*layer);
      if (!children)
        return nullptr;
      layers = *children;
    }
    if (step >= layers.size())
      return nullptr;
    layer = &layers[step];
  }
  return layer;
}

Layer *layer_by_index_path(Document &document, std::uint64_t id) {
  IndexPath path;
  if (!layer_index_path(document.layers, id, path))
    return nullptr;
  return const_cast<Layer *>(layer_at_path(document.layers, path));
}

std::optional<IndexPath> index_path_of(const Document &document, std::uint64_t id) {
  IndexPath path;
  if (!layer_index_path(document.layers, id, path))
    return std::nullopt;
  return path;
}

void collect_layers(std::span<const Layer> layers, IndexPath &path, std::vector<FlatEntry> &out) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    path.push_back(i);
    out.push_back({path, path.size() - 1, &layers[i]});
    if (const auto *children = children_of(layers[i]))
      collect_layers(*children, path, out);
    path.pop_back();
  }
}

std::vector<FlatEntry> flatten_layers(const Document &document) {
  std::vector<FlatEntry> out;
  IndexPath path;
  collect_layers(document.layers, path, out);
  return out;
}

namespace {

const Artboard *artboard_of(const Layer &layer) {
  const auto *group = std::get_if<GroupContent>(&layer.content);
  return group && group->artboard ? &*group->artboard : nullptr;
}

} // namespace

std::optional<std::uint64_t> enclosing_artboard(const Document &document, std::uint64_t id) {
  const auto path = index_path_of(document, id);
  if (!path)
    return std::nullopt;
  const Layer &top = document.layers[path->front()];
  if (!artboard_of(top))
    return std::nullopt;
  return top.id;
}

std::vector<ArtboardEntry> artboard_rects(const Document &document) {
  std::vector<ArtboardEntry> out;
  for (const Layer &layer : document.layers)
    if (const Artboard *artboard = artboard_of(layer))
      out.push_back({layer.name, layer.id, artboard});
  return out;
}

Locks effective_locks_at_path(const Document &document, std::span<const std::size_t> path) {
  Locks locks;
  const auto add = [&locks](const Locks &more) {
    locks.transparency |= more.transparency;
    locks.pixels |= more.pixels;
    locks.position |= more.position;
    locks.artboard |= more.artboard;
    locks.all |= more.all;
  };
  if (path.empty())
    return locks;
  for (std::size_t n = 1; n < path.size(); ++n) {
    const Layer *ancestor = layer_at_path(document.layers, path.first(n));
    if (ancestor && children_of(*ancestor))
      add(ancestor->locks);
  }
  if (const Layer *layer = layer_at_path(document.layers, path))
    add(layer->locks);
  return locks;
}

Locks effective_locks(const Document &document, std::uint64_t id) {
  const auto path = index_path_of(document, id);
  return path ? effective_locks_at_path(document, *path) : Locks{};
}

} // namespace doc
