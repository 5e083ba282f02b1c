#pragma once
// The handlers and availability checks of the "channel." commands, for their rows.

#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;
}

namespace engine::channel_cmds {

using Result = EngineResult<nlohmann::json>;

// Targets and visibility: view state, no history step; each answers the channel list.
Result list_channels(Engine &engine, const nlohmann::json &params);
Result target_channel(Engine &engine, const nlohmann::json &params);
Result target_composite(Engine &engine, const nlohmann::json &params);
Result target_layer_mask(Engine &engine, const nlohmann::json &params);
template <int Slot> Result target_slot(Engine &engine, const nlohmann::json &params);
Result set_channel_visible(Engine &engine, const nlohmann::json &params);

// Cmd+3 to Cmd+9: the colour channels first, then the alpha channels.
template <int Slot> CheckResult check_channel_slot(const Engine &engine);

// Channel records: each commits one history step.
Result new_channel(Engine &engine, const nlohmann::json &params);
Result duplicate_channel(Engine &engine, const nlohmann::json &params);
Result delete_channel(Engine &engine, const nlohmann::json &params);
Result rename_channel(Engine &engine, const nlohmann::json &params);
Result move_channel(Engine &engine, const nlohmann::json &params);
Result channel_options(Engine &engine, const nlohmann::json &params);

// Documents rebuilt from channels.
Result new_spot_channel(Engine &engine, const nlohmann::json &params);
Result merge_spot_channel(Engine &engine, const nlohmann::json &params);
Result split_channels(Engine &engine, const nlohmann::json &params);
Result merge_channels(Engine &engine, const nlohmann::json &params);
// "no document open", or fewer than two open grayscale documents of the active size.
CheckResult check_merge_channels(const Engine &engine);

// The selection into a channel and back ("select.saveSelection", "select.loadSelection").
Result save_selection(Engine &engine, const nlohmann::json &params);
Result load_selection(Engine &engine, const nlohmann::json &params);

// The layer-mask view ("view.layerMask", "layer.toggleMaskOverlay"): view state, no history.
Result view_layer_mask(Engine &engine, const nlohmann::json &params);
Result toggle_mask_overlay(Engine &engine, const nlohmann::json &params);

// Channel blending ("image.applyImage", "image.calculations").
Result apply_image(Engine &engine, const nlohmann::json &params);
Result calculations(Engine &engine, const nlohmann::json &params);
// "no document open"; passes for a quick mask or alpha target, else needs a pixel layer.
CheckResult check_apply_image_target(const Engine &engine);

extern template Result target_slot<3>(Engine &, const nlohmann::json &);
extern template Result target_slot<4>(Engine &, const nlohmann::json &);
extern template Result target_slot<5>(Engine &, const nlohmann::json &);
extern template Result target_slot<6>(Engine &, const nlohmann::json &);
extern template Result target_slot<7>(Engine &, const nlohmann::json &);
extern template Result target_slot<8>(Engine &, const nlohmann::json &);
extern template Result target_slot<9>(Engine &, const nlohmann::json &);
extern template CheckResult check_channel_slot<3>(const Engine &);
extern template CheckResult check_channel_slot<4>(const Engine &);
extern template CheckResult check_channel_slot<5>(const Engine &);
extern template CheckResult check_channel_slot<6>(const Engine &);
extern template CheckResult check_channel_slot<7>(const Engine &);
extern template CheckResult check_channel_slot<8>(const Engine &);
extern template CheckResult check_channel_slot<9>(const Engine &);

} // namespace engine::channel_cmds
