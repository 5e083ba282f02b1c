#pragma once
// The right-click menu that every text editor of the window gets, styled field or not. It is a
// plugin of the window's ImGui context ("Lumivandre text field menu"): before a frame's input
// it keeps Escape for the open menu and feeds the chosen item's keys to the editor; after each
// frame's widgets it watches the focused editor for a right-press inside it and opens the menu
// there. The window shows the menu once per frame with `show_text_field_menu`; a chosen item
// hands the keyboard back to the editor and queues the keys that make the editor do the edit.

#include <string>
#include <string_view>

struct ImGuiContext;

namespace ui {

// "Cmd+Z" -> "Ctrl+Z"; a trailing "+" stays the key "+".
[[nodiscard]] std::string shortcut_label(std::string_view shortcut);

// Registers the plugin's hooks on the context (once per context).
void register_text_field_menu(ImGuiContext *context);
// The pass-end step on its own (the plugin runs it after every frame's widgets).
void text_field_menu_pass_end();
// Shows the open menu, 170 points wide at the press position, kept inside the screen.
void show_text_field_menu();

} // namespace ui
