#pragma once
// The event converters that are more than a field table, by the family of events they serve.
// Each turns a step's descriptor into engine steps or refuses it (atn_events.hpp); none reads
// anything but the descriptor.

#include "actions_cmds/atn_events.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

// One step of `command` with `params`.
AtnImport atn_one_step(std::string_view command, nlohmann::json params);

// Control flow (atn_flow_events.cpp).
AtnImport atn_import_stop(const psd::Descriptor &descriptor);
AtnImport atn_import_play(const psd::Descriptor &descriptor);
AtnImport atn_import_conditional(const psd::Descriptor &descriptor);

// Layers (atn_layer_events.cpp).
AtnImport atn_import_select(const psd::Descriptor &descriptor);
AtnImport atn_import_hide(const psd::Descriptor &descriptor);
AtnImport atn_import_show(const psd::Descriptor &descriptor);
AtnImport atn_import_delete(const psd::Descriptor &descriptor);
AtnImport atn_import_clear(const psd::Descriptor &descriptor);
AtnImport atn_import_merge_visible(const psd::Descriptor &descriptor);
AtnImport atn_import_align(const psd::Descriptor &descriptor);
AtnImport atn_import_move(const psd::Descriptor &descriptor);
AtnImport atn_import_duplicate(const psd::Descriptor &descriptor);

// The image and edits (atn_image_events.cpp).
AtnImport atn_import_image_size(const psd::Descriptor &descriptor);
AtnImport atn_import_canvas_size(const psd::Descriptor &descriptor);
AtnImport atn_import_convert_mode(const psd::Descriptor &descriptor);
AtnImport atn_import_flip(const psd::Descriptor &descriptor);
AtnImport atn_import_crop(const psd::Descriptor &descriptor);
AtnImport atn_import_rotate(const psd::Descriptor &descriptor);
AtnImport atn_import_fill(const psd::Descriptor &descriptor);
AtnImport atn_import_paste(const psd::Descriptor &descriptor);
AtnImport atn_import_purge(const psd::Descriptor &descriptor);
AtnImport atn_import_reset(const psd::Descriptor &descriptor);
AtnImport atn_import_close(const psd::Descriptor &descriptor);

} // namespace engine
