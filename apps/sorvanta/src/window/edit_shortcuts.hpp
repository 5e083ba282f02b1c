#pragma once
// The Edit menu's clipboard shortcuts in the window: a chord pressed while no text field takes
// the keyboard runs the clipboard command whose catalogue shortcut it is (Cmd is the Ctrl key
// here), through the command entry, so that the system clipboard follows (clipboard_exchange.hpp).
// While a text field takes the keyboard the toolkit's own text copy and paste keep the keys, and
// while a dialog is shown they do nothing.

#include <optional>
#include <string_view>

namespace app {

struct EditorApp;

// The clipboard command whose catalogue shortcut is `chord` (any spelling), if any.
[[nodiscard]] std::optional<std::string_view> clipboard_command_for(const EditorApp &app,
                                                                    std::string_view chord);

// Once per frame, after the toolkit's new frame began.
void run_clipboard_shortcuts(EditorApp &app);

} // namespace app
