#pragma once
// The screen pick as the user sees it while the captures wait for a pick: a pane that covers the
// window and takes its input, with a loupe of the captured pixels around the desktop pointer and
// the prompt. A click in the window or Enter picks the pixel under the pointer, Escape cancels;
// a failed pick shows its text as an error notice.

#include "app/editor_app.hpp"

namespace app {

// Main thread, inside an ImGui frame. True while the pick takes the frame's input: the frame
// then leaves the pending dialogs undrawn, so that the Enter or click that picks reaches no
// dialog.
bool draw_screen_pick(EditorApp &app);

// The failure of a screen pick as the window shows it.
void show_screen_pick_failure(EditorApp &app, std::string text);

} // namespace app
