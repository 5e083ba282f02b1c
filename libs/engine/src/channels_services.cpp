// What the command road uses of the channel and mask commands.

#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/run_command.hpp"

#include "catalogue_facts.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

namespace engine {

bool command_edits_target(std::string_view id) { return command_has(id, flag::edits_target); }

// Gives the mode of the mask view only while it still applies: the viewed layer must be the active
// one, be found in the layer tree and have a mask. The result is a view, not a copy of the text.
std::optional<std::string_view> mask_view_target_check(const DocumentEntry &entry) {
  if (!entry.layer_mask_view || !entry.active_layer || !entry.state ||
      entry.layer_mask_view->layer != *entry.active_layer)
    return std::nullopt;
  const doc::Layer *layer = doc::find_layer_by_id(entry.state->layers, *entry.active_layer);
  if (!layer || !layer->mask)
    return std::nullopt;
  return std::string_view(entry.layer_mask_view->mode);
}

} // namespace engine
