// What the command road uses of the channel and mask commands.

#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <algorithm>
#include <array>

namespace engine {

bool command_edits_target(std::string_view id) {
  static constexpr std::array<std::string_view, 35> exact{
      "plugin.run",
      "edit.fill",
      "edit.copy",
      "edit.paste",
      "edit.fillHistory",
      "edit.fillForeground",
      "edit.fillBackground",
      "edit.fillForegroundPreserve",
      "edit.fillBackgroundPreserve",
      "edit.pasteSpecial.pasteInto",
      "edit.pasteSpecial.pasteInPlace",
      "edit.pasteSpecial.pasteOutside",
      "edit.transform.rotate180",
      "edit.transform.rotate90Cw",
      "edit.transform.rotate90Ccw",
      "edit.transform.flipVertical",
      "edit.transform.flipHorizontal",
      "image.applyImage",
      "paint.burn",
      "paint.blur",
      "paint.dodge",
      "paint.stroke",
      "paint.pencil",
      "paint.bucket",
      "paint.sponge",
      "paint.smudge",
      "paint.redEye",
      "paint.remove",
      "paint.sharpen",
      "paint.gradient",
      "paint.mixerBrush",
      "paint.cloneStamp",
      "paint.spotHealing",
      "paint.patternStamp",
      "paint.healingBrush",
  };
  if (id.starts_with("filter.") || id.starts_with("image.adjustments.") ||
      id == "paint.historyBrush")
    return true;
  return std::find(exact.begin(), exact.end(), id) != exact.end();
}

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
