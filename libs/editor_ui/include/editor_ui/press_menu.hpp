#pragma once
// Pop-up menus that open and close on the pointer press instead of its release, so that one
// press can open a list, travel onto an item and take it on release. The widget that owns the
// pop-up reports its press; the open flag is the toolkit's own pop-up state under the widget's
// id. Both calls run inside the toolkit's frame.

namespace ui {

// Opens the pop-up `id` when the widget was pressed this frame while it was closed, and closes
// it when pressed while open. True while the pop-up is open after this call.
bool press_menu_state(unsigned id, bool pressed_this_frame);

// Called right after an item of the open pop-up: true when the primary button was released over
// that enabled item this frame (also at the end of the press that opened the pop-up), in which
// case the pop-up is closed.
bool press_menu_close_on_click();

} // namespace ui
