#include "engine/document_entry.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <algorithm>
#include <unordered_set>

namespace engine {
namespace {

bool layer_exists(const doc::Document &document, std::uint64_t id) {
  return doc::find_layer_by_id(document.layers, id) != nullptr;
}

const doc::Layer *find_layer(const DocumentEntry &entry, std::optional<std::uint64_t> id) {
  return id && entry.state ? doc::find_layer_by_id(entry.state->layers, *id) : nullptr;
}

std::optional<std::uint64_t> topmost_layer(const doc::Document &document) {
  if (document.layers.empty())
    return std::nullopt;
  return document.layers.back().id;
}

bool contains(const std::vector<std::uint64_t> &ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::uint32_t color_channel_count(const doc::Document &document) {
  using color::ColorMode;
  switch (document.mode) {
  case ColorMode::Indexed:
  case ColorMode::Rgb:
  case ColorMode::Lab:
  case ColorMode::Multichannel:
    return 3;
  case ColorMode::Cmyk:
    return 4;
  default:
    return 1;
  }
}

DocumentEntry new_document_entry(DocState document, std::optional<std::string> path) {
  DocumentEntry entry;
  const auto top = topmost_layer(*document);
  entry.state = std::move(document);
  entry.active_layer = top;
  entry.anchor_layer = top;
  if (top)
    entry.selected_layers.push_back(*top);
  entry.history.current_selection = entry_selection(entry);
  entry.path = std::move(path);
  return entry;
}

HistorySelection entry_selection(const DocumentEntry &entry) {
  return {entry.active_layer, entry.selected_layers};
}

std::vector<std::uint64_t> selected_layer_ids(const DocumentEntry &entry) {
  if (!entry.active_layer || !entry.state)
    return {};
  const bool use_list = contains(entry.selected_layers, *entry.active_layer);
  std::vector<std::uint64_t> out;
  for (const auto &flat : doc::flatten_layers(*entry.state)) {
    const std::uint64_t id = flat.layer->id;
    if (use_list ? contains(entry.selected_layers, id) : id == *entry.active_layer)
      out.push_back(id);
  }
  return out;
}

void sync_layer_selection(DocumentEntry &entry) {
  if (!entry.active_layer) {
    entry.selected_layers.clear();
    return;
  }
  if (!contains(entry.selected_layers, *entry.active_layer)) {
    entry.selected_layers = {*entry.active_layer};
  } else {
    std::vector<std::uint64_t> kept;
    std::unordered_set<std::uint64_t> seen;
    for (const std::uint64_t id : entry.selected_layers)
      if (entry.state && layer_exists(*entry.state, id) && seen.insert(id).second)
        kept.push_back(id);
    entry.selected_layers = std::move(kept);
  }
  if (entry.anchor_layer && !contains(entry.selected_layers, *entry.anchor_layer))
    entry.anchor_layer = entry.active_layer;
}

void revalidate_targets(DocumentEntry &entry) {
  if (!entry.state)
    return;
  const doc::Document &document = *entry.state;
  const std::uint32_t colors = color_channel_count(document);
  const std::size_t alphas = document.channels.size();
  if (entry.shown_alpha_channels.size() > alphas)
    entry.shown_alpha_channels.resize(alphas);
  if (entry.hidden_color_channels.size() > colors)
    entry.hidden_color_channels.resize(colors);

  const doc::Layer *active = find_layer(entry, entry.active_layer);
  using Kind = ChannelTarget::Kind;
  bool fits = true;
  switch (entry.channel_target.kind) {
  case Kind::Composite:
    break;
  case Kind::Color:
    fits = entry.channel_target.index < colors && colors != 1;
    break;
  case Kind::Alpha:
    fits = entry.channel_target.index < alphas;
    break;
  case Kind::LayerMask:
    fits = active && active->mask;
    break;
  case Kind::VectorMask:
    fits = active && active->vector_mask;
    break;
  }
  if (!fits)
    entry.channel_target = {};

  if (entry.layer_mask_view &&
      !(active && active->mask && entry.layer_mask_view->layer == active->id))
    entry.layer_mask_view.reset();

  const bool alpha_shown =
      std::find(entry.shown_alpha_channels.begin(), entry.shown_alpha_channels.end(), true) !=
      entry.shown_alpha_channels.end();
  const bool quick_mask_shown = document.quick_mask && !entry.quick_mask_hidden;
  const bool mask_shown = active && active->mask;
  if (alpha_shown || quick_mask_shown || mask_shown)
    return;
  const auto &hidden = entry.hidden_color_channels;
  if (hidden.size() == colors &&
      std::all_of(hidden.begin(), hidden.end(), [](bool h) { return h; }))
    entry.hidden_color_channels.clear();
}

void restore_selection(DocumentEntry &entry, const HistorySelection &selection) {
  if (selection.active && find_layer(entry, selection.active)) {
    entry.active_layer = selection.active;
    entry.selected_layers = selection.selected;
  } else if (!selection.active && selection.selected.empty()) {
    entry.active_layer.reset();
    entry.anchor_layer.reset();
    entry.selected_layers.clear();
    revalidate_targets(entry);
    return;
  } else if (!find_layer(entry, entry.active_layer)) {
    entry.active_layer = entry.state ? topmost_layer(*entry.state) : std::nullopt;
  }
  sync_layer_selection(entry);
  revalidate_targets(entry);
}

void collect_entry_states(DocumentEntry &entry) {
  std::vector<DocState> states;
  states.reserve(entry.snapshots.size());
  for (const auto &snapshot : entry.snapshots)
    states.push_back(snapshot.state);
  trim_history_to_budget(entry.history, entry.state, states);
}

} // namespace engine
