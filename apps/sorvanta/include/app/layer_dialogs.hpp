#pragma once
// Opening the layer prompts as pending dialogs. The body of each is drawn by the dialog host;
// here only the form it starts from is built and pushed.

#include <cstdint>
#include <expected>
#include <string>

namespace app {

struct EditorApp;

// Pushes the New Layer form for the active document (its next free "Layer N" name, Normal mode,
// opacity 100, no colour, not clipped) and answers the new dialog's id; "no document open" when
// there is no active document.
[[nodiscard]] std::expected<std::uint64_t, std::string> open_new_layer_dialog(EditorApp &app);

} // namespace app
