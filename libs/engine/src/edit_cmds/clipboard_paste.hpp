#pragma once
// "edit.paste" and "edit.pasteSpecial.pasteInPlace": the engine's clipboard into the active
// document, as whole layers when it holds copied layers and the document's mode takes them,
// else as one new pixel layer "Layer n" directly above the active layer. Both drop the
// document's selection and push one step "Paste"; the clipboard is never changed. With no
// document open "edit.paste" makes a new document from the clipboard instead. Results:
// {"layer": the new (topmost) layer's id, "offset": [dx, dy]}. A "target" naming the layer
// mask, the quick mask or an alpha channel pastes into that surface instead
// (clipboard_paste_target.hpp); a colour channel targeted in the Channels panel is refused, as
// that paste is not built yet.

#include "engine/clipboard.hpp"
#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace doc {
struct Document;
}

namespace engine {

struct Engine;

[[nodiscard]] EngineResult<nlohmann::json>
paste_clipboard(Engine &engine, const nlohmann::json &params, bool in_place);

// The clipboard document's layers with fresh ids, fitted to the active document and moved by
// (dx, dy), inserted as one run above the active layer with the patterns the document lacks.
[[nodiscard]] EngineResult<nlohmann::json> paste_layers(Engine &engine, const doc::Document &layers,
                                                        std::int32_t dx, std::int32_t dy);

// "no document open", else "the clipboard is empty".
[[nodiscard]] CheckResult check_paste_in_place(const Engine &engine);

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_paste(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> edit_paste_in_place(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
