#pragma once
// "edit.paste" and "edit.pasteSpecial.pasteInPlace": the engine's clipboard into the active
// document, as whole layers when it holds copied layers and the document's mode takes them,
// else as one new pixel layer "Layer n" directly above the active layer. Both drop the
// document's selection and push one step "Paste"; the clipboard is never changed. With no
// document open "edit.paste" makes a new document from the clipboard instead. Results:
// {"layer": the new (topmost) layer's id, "offset": [dx, dy]}. A "target" naming the layer
// mask, the quick mask or an alpha channel pastes into that surface instead
// (clipboard_paste_target.hpp), and so does a colour channel chosen in the Channels panel when
// the parameters name no "target".

#include "edit_cmds/clipboard_placement.hpp"

#include "engine/clipboard.hpp"
#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include "doc/document.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace engine {

struct DocumentEntry;
struct Engine;

[[nodiscard]] EngineResult<nlohmann::json>
paste_clipboard(Engine &engine, const nlohmann::json &params, bool in_place);

// The active document's state with the clipboard pasted, not yet committed, and the topmost
// pasted layer.
struct PastedState {
  doc::Document state;
  std::uint64_t top = 0;
};

// The clipboard document's layers with fresh ids, fitted to the active document and moved by
// the offset, inserted as one run above the active layer with the patterns the document lacks.
[[nodiscard]] EngineResult<PastedState>
pasted_layers(const Engine &engine, const doc::Document &layers, const PasteOffset &offset);

// The copied layers where the document's mode takes them, else one new pixel layer "Layer n".
[[nodiscard]] EngineResult<PastedState> pasted_layer_state(const Engine &engine,
                                                           const ClipboardContent &clipboard,
                                                           const PasteOffset &offset);

// Drops the selection and commits the step with the top layer active and alone selected;
// answers {"layer", "offset"}.
nlohmann::json commit_paste(Engine &engine, PastedState pasted, const PasteOffset &offset,
                            std::string step_name);

// With no "target" at all, a colour channel chosen in the Channels panel takes the paste.
bool pastes_into_color_channel(const DocumentEntry &entry, const nlohmann::json &params);

// "no document open", else "the clipboard is empty".
[[nodiscard]] CheckResult check_paste_in_place(const Engine &engine);

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_paste(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> edit_paste_in_place(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
