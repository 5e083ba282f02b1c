/*
 * Records how layers take part in clipping groups before a tree change and sets their clipped
 * flags again afterwards. capture_clipping must run on the old tree and repair_clipping on the
 * changed one; the ClippingRecord carries ids between them, since positions and pointers do not
 * survive the move. Both find a layer's siblings through its index path.
 */
#include "layer_cmds/clipping_repair.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <algorithm>

namespace engine {
namespace {

// The list holding the layer at `path` (the root list for a top-level layer).
const std::vector<doc::Layer> *list_of(const doc::Document &document, const doc::IndexPath &path) {
  // Follows all but the last path element, which is the layer's position within the returned list.
  const std::vector<doc::Layer> *list = &document.layers;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    list = doc::children_of((*list)[path[i]]);
    if (!list)
      return nullptr;
  }
  return list;
}

std::vector<doc::Layer> *list_of(doc::Document &document, const doc::IndexPath &path) {
  return const_cast<std::vector<doc::Layer> *>(
      list_of(static_cast<const doc::Document &>(document), path));
}

bool contains(std::span<const std::uint64_t> ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const std::vector<std::uint64_t> *recorded_group(const ClippingRecord &record, std::uint64_t id) {
  for (const auto &[member, group] : record.groups)
    if (member == id)
      return &group;
  return nullptr;
}

// Clears the clipped layers at the start of each list, at every depth, as nothing below them can
// be their base. The flags clipped, clipped, unclipped, clipped lose the first two and keep the
// last.
void unclip_bottom_runs(std::vector<doc::Layer> &list) {
  for (doc::Layer &layer : list) {
    if (!layer.clipped)
      break;
    layer.clipped = false;
  }
  for (doc::Layer &layer : list)
    if (auto *children = doc::children_of(layer))
      unclip_bottom_runs(*children);
}

} // namespace

std::optional<std::vector<std::uint64_t>> clipping_group_of(const doc::Document &document,
                                                            std::uint64_t id) {
  const auto path = doc::index_path_of(document, id);
  if (!path)
    return std::nullopt;
  const std::vector<doc::Layer> &list = *list_of(document, *path);
  std::size_t base = path->back();
  // Walks down to the base; reaching the bottom while still clipped means there is none.
  while (list[base].clipped) {
    if (base == 0)
      return std::nullopt;
    --base;
  }
  if (base + 1 >= list.size() || !list[base + 1].clipped)
    return std::nullopt;
  std::vector<std::uint64_t> group{list[base].id};
  for (std::size_t i = base + 1; i < list.size() && list[i].clipped; ++i)
    group.push_back(list[i].id);
  return group;
}

ClippingRecord capture_clipping(const doc::Document &document, std::span<const std::uint64_t> ids) {
  ClippingRecord record;
  record.ids.assign(ids.begin(), ids.end());
  for (const std::uint64_t id : ids) {
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
    if (layer && layer->clipped)
      record.clipped_ids.push_back(id);
    const auto group = clipping_group_of(document, id);
    if (!group)
      continue;
    record.groups.emplace_back(id, *group);
    // Layers are left behind only when their base itself is among the changed ids and they are
    // not.
    if (group->front() != id)
      continue;
    for (std::size_t i = 1; i < group->size(); ++i)
      if (!contains(ids, (*group)[i]))
        record.left_behind.push_back((*group)[i]);
  }
  record.left_behind.erase(std::unique(record.left_behind.begin(), record.left_behind.end()),
                           record.left_behind.end());
  return record;
}

void repair_clipping(doc::Document &document, std::span<const std::uint64_t> ids,
                     const ClippingRecord &record, bool default_flag) {
  std::vector<std::pair<doc::IndexPath, std::uint64_t>> placed;
  for (const std::uint64_t id : ids)
    if (auto path = doc::index_path_of(document, id))
      placed.emplace_back(std::move(*path), id);
  std::sort(placed.begin(), placed.end());
  // Goes from the top down, so a changed layer directly above already has its new flag when it is
  // looked at below.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const auto &[path, id] = *it;
    std::vector<doc::Layer> &list = *list_of(document, path);
    const std::size_t index = path.back();
    const auto *group = recorded_group(record, id);
    const auto in_group = [&](std::uint64_t other) { return group && contains(*group, other); };
    bool flag = default_flag;
    // A layer dropped under a clipped one must clip too, or it would become the new base of the
    // run above. The exception is a neighbour that moved along from the same group, as when a base
    // travels with its clipped layers.
    if (index + 1 < list.size() && list[index + 1].clipped) {
      const std::uint64_t above = list[index + 1].id;
      if (!(contains(record.ids, above) && in_group(above)))
        flag = true;
    }
    // A formerly clipped layer stays clipped if it still sits on a clipped layer or on a member of
    // its old group.
    if (contains(record.clipped_ids, id) && index > 0) {
      const doc::Layer &below = list[index - 1];
      if (below.clipped || in_group(below.id))
        flag = true;
    }
    list[index].clipped = flag;
  }
  for (const std::uint64_t id : record.left_behind)
    if (!contains(ids, id))
      if (doc::Layer *layer = doc::layer_by_index_path(document, id))
        layer->clipped = false;
  // Runs last because the steps above can leave a clipped layer at the bottom of a list.
  unclip_bottom_runs(document.layers);
}

} // namespace engine
