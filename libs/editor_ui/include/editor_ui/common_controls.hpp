#pragma once
// The plain controls the chrome's dialogs share with the panels: the numeric field with a unit
// suffix, a checkbox, the right-aligned caption cell, icons drawn as vectors and the icon
// button. They follow the palette and translate their texts like the rest of the kit.

#include "editor_ui/palette.hpp"
#include "editor_ui/widgets.hpp"

#include <string_view>

namespace ui {

// Edits `value` within [min, max]; true when the user changed it this frame.
bool number_field(const char *id, float &value, float min, float max, std::string_view suffix,
                  float width, float height);
// true when toggled this frame; a disabled box shows `value` and ignores clicks.
bool checkbox(std::string_view label, bool &value, bool enabled = true);
// A 112 x 22 cell with the caption drawn right-aligned against the control column.
void small_caption(std::string_view text);

// "x", "chevron-right", "chevron-left", "chevron-down", "triangle-alert", "search", "moon",
// "sun", "monitor".
void paint_icon(std::string_view icon, Rect box, float size, Rgba colour);
Response icon_button(const char *id, std::string_view icon, float box, float size,
                     std::string_view tooltip);
// The same with a selected state (filled with the palette's accent fill).
Response icon_button_selected(const char *id, std::string_view icon, float box, float size,
                              std::string_view tooltip, bool selected);

} // namespace ui
