#pragma once
// What the window's status bar shows this frame: the active document with its view, the chosen
// readout, the ruler unit of the preferences and the window's status message.

#include "app/editor_app.hpp"
#include "window/window_chrome.hpp"

#include "editor_ui/status_readouts.hpp"

namespace app {

// Pointers into `app` and `settings`, valid for this frame; the views must be in step with the
// open documents (sync_doc_views).
[[nodiscard]] ui::StatusInput status_bar_input(EditorApp &app, const InterfaceSettings &settings);

} // namespace app
