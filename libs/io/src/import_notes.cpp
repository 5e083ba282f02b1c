/*
 * Gathers the remarks an import makes without repeating them. General remarks are kept as plain
 * strings, and remarks about layers are grouped by message; finishing lists the plain ones first,
 * then one line for each group.
 */
#include "io/import_notes.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace io {
namespace {

constexpr std::size_t kNamedLayers = 5;

// Seven layers give five quoted names followed by `and 2 more`, while exactly five give no tail.
std::string render_group(const LayerNoteGroup &group) {
  std::string names;
  const std::size_t shown = std::min(group.layers.size(), kNamedLayers);
  for (std::size_t i = 0; i < shown; ++i)
    names += fmt::format("{}\"{}\"", i == 0 ? "" : ", ", group.layers[i]);
  if (group.layers.size() > kNamedLayers)
    names += fmt::format(" and {} more", group.layers.size() - kNamedLayers);
  return fmt::format("{} ({})", group.message, names);
}

} // namespace

void push_unique_warning(std::vector<std::string> &notes, std::string_view text) {
  if (std::find(notes.begin(), notes.end(), text) == notes.end())
    notes.emplace_back(text);
}

void note_for_layer(ImportNotes &notes, std::string_view layer_name, std::string_view message) {
  auto group = std::find_if(notes.layer_notes.begin(), notes.layer_notes.end(),
                            [&](const LayerNoteGroup &g) { return g.message == message; });
  if (group == notes.layer_notes.end()) {
    notes.layer_notes.push_back({std::string(message), {std::string(layer_name)}});
    return;
  }
  // A layer name already in the group is dropped, so two layers sharing a name count as one.
  if (std::find(group->layers.begin(), group->layers.end(), layer_name) == group->layers.end())
    group->layers.emplace_back(layer_name);
}

std::vector<std::string> finish_import_notes(const ImportNotes &notes) {
  std::vector<std::string> texts = notes.notes;
  for (const auto &group : notes.layer_notes)
    texts.push_back(render_group(group));
  return texts;
}

} // namespace io
