#pragma once
// The JSON description of a document's channels, as the Channels panel shows them: the colour
// channels that follow from the colour mode, the document's alpha and spot channels, the quick
// mask, the edit target and the layer-mask view. Reads the entry only; never fails.
//
// Keys: "alpha", "colors", "composite", "compositeVisible", "layerMaskView", "quickMask",
// "target". Colours are written as display RGB; a number that is not finite is written null.

#include "engine/document_entry.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

struct Engine;

nlohmann::json channel_list_json(const DocumentEntry &entry);

// {"layer": id, "mode": "gray" or "overlay"} while the active layer's mask is viewed; else null.
nlohmann::json layer_mask_view_json(const DocumentEntry &entry);

// The channel list of the active document, or null without one ("channel.list").
nlohmann::json active_channel_list(const Engine &engine);

} // namespace engine
