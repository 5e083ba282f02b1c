#include "doc/layer_tree.hpp"

#include "doc/ids.hpp"

#include <algorithm>

namespace doc {
namespace {

// The list holding the layer at `path` (the root list or a group's children).
std::vector<Layer> *parent_list(Document &document, std::span<const std::size_t> path) {
  if (path.empty())
    return nullptr;
  if (path.size() == 1)
    return &document.layers;
  const Layer *parent = layer_at_path(document.layers, path.first(path.size() - 1));
  return parent ? children_of(const_cast<Layer &>(*parent)) : nullptr;
}

struct Slot {
  std::vector<Layer> *list = nullptr;
  std::size_t index = 0;
};

std::optional<Slot> slot_of(Document &document, std::uint64_t id) {
  const auto path = index_path_of(document, id);
  if (!path)
    return std::nullopt;
  std::vector<Layer> *list = parent_list(document, *path);
  if (!list || path->back() >= list->size())
    return std::nullopt;
  return Slot{list, path->back()};
}

std::uint64_t insert_at(std::vector<Layer> &list, std::size_t index, Layer layer) {
  const std::uint64_t id = layer.id;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())),
              std::move(layer));
  return id;
}

} // namespace

std::uint64_t insert_layer(Document &document, std::optional<std::uint64_t> target, Layer layer) {
  if (target)
    if (const auto slot = slot_of(document, *target))
      return insert_at(*slot->list, slot->index + 1, std::move(layer));
  return insert_at(document.layers, document.layers.size(), std::move(layer));
}

std::uint64_t insert_layer_below(Document &document, std::optional<std::uint64_t> target,
                                 Layer layer) {
  if (target)
    if (const auto slot = slot_of(document, *target))
      return insert_at(*slot->list, slot->index, std::move(layer));
  return insert_at(document.layers, 0, std::move(layer));
}

std::optional<Layer> remove_layer_by_id(Document &document, std::uint64_t id) {
  const auto slot = slot_of(document, id);
  if (!slot)
    return std::nullopt;
  const auto at = slot->list->begin() + static_cast<std::ptrdiff_t>(slot->index);
  Layer removed = std::move(*at);
  slot->list->erase(at);
  return removed;
}

bool move_layer_by(Document &document, std::uint64_t id, std::int32_t offset) {
  const auto slot = slot_of(document, id);
  if (!slot)
    return false;
  const std::int64_t to = static_cast<std::int64_t>(slot->index) + offset;
  if (to < 0 || to >= static_cast<std::int64_t>(slot->list->size()))
    return false;
  auto &list = *slot->list;
  const auto from_it = list.begin() + static_cast<std::ptrdiff_t>(slot->index);
  const auto to_it = list.begin() + static_cast<std::ptrdiff_t>(to);
  if (to_it > from_it)
    std::rotate(from_it, from_it + 1, to_it + 1);
  else
    std::rotate(to_it, from_it, from_it + 1);
  return true;
}

void assign_fresh_ids(Layer &layer) {
  layer.id = next_id();
  layer.psd_id.reset();
  if (auto *children = children_of(layer))
    for (Layer &child : *children)
      assign_fresh_ids(child);
}

Layer duplicate_layer(const Layer &layer) {
  Layer copy = layer;
  assign_fresh_ids(copy);
  return copy;
}

} // namespace doc
