#pragma once
// "edit.pasteSpecial.pasteInto" and "edit.pasteSpecial.pasteOutside": the clipboard centred on
// the selection's painted bounds (or on the caller's "center") and shown only inside the
// selection (Into) or only outside it (Outside). On layer pixels the pasted layer gets a layer
// mask made from the selection or its inverse, in one step "Paste Into" / "Paste Outside"; on a
// mask, quick mask or alpha channel target the written pixels are weighed by that mask. The
// document has no selection afterwards; the clipboard is unchanged.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {
struct Engine;

[[nodiscard]] EngineResult<nlohmann::json>
paste_into_selection(Engine &engine, const nlohmann::json &params, bool outside);

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_paste_into(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> edit_paste_outside(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
