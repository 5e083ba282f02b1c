#pragma once
// Layer masks and clipping masks: adding (reveal all, hide all, reveal selection), deleting,
// density and feather, enabling and linking a layer's mask, and setting or clearing the clipped
// flag. Each commits one named history step.

#include "engine/engine_error.hpp"

#include "doc/mask.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace engine {
struct Engine;

// The mask with its surface re-encoded in the sample format (kept when it already is), or the
// "not enough memory" refusal.
[[nodiscard]] EngineResult<doc::Mask> convert_surface_format(doc::Mask mask,
                                                             color::SampleFormat sample);

// The invalid-parameters error of "layer.layerMask.edit" with the message.
EngineError layer_mask_edit_error(std::string message);

// Stores the density (a fraction) and feather (pixels) on the layer's mask as they are given,
// as one "Edit Layer Mask" step of the active document, whether or not they differ from the
// mask's; its pixels and other fields stay. NoDocument, NoSuchLayer, or the edit's invalid
// parameters "the target layer has no pixel mask".
[[nodiscard]] EngineResult<void> commit_layer_mask_edit(Engine &engine, std::uint64_t layer,
                                                        float density, float feather);

} // namespace engine

namespace engine::layer_cmds {

// The common body of adding and deleting masks: the targets' masks become `mask` (none
// deletes); a Background that gets one becomes "Layer 0"; `deselect` drops the selection.
[[nodiscard]] EngineResult<nlohmann::json>
set_layer_masks(Engine &engine, const nlohmann::json &params, std::string step,
                std::optional<doc::Mask> mask, bool deselect);

EngineResult<nlohmann::json> mask_reveal_all(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_hide_all(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_reveal_selection(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_delete(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_edit(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_enabled(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> mask_linked(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> create_clipping_mask(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> release_clipping_mask(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
