#pragma once
// The shared widget kit's small widgets: dialog buttons, tab buttons, section headings, the
// separator, the toggle switch and the transparency checkerboard.
//
// Every kit widget reads the current palette once per call, translates the text it receives
// through the current language's catalogue (an already translated text passes unchanged), sizes
// itself in ImGui's logical points and draws through the current window's draw list. The look
// follows the palette's flags: `bevel` (raised and sunken edges), `pill`, or flat with a
// one-point outline in `control_border`. Sizing rules live in plain functions so they can be
// checked without a window.

#include "editor_ui/palette.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace ui {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  [[nodiscard]] float width() const noexcept { return x1 - x0; }
  [[nodiscard]] float height() const noexcept { return y1 - y0; }
  friend bool operator==(const Rect &, const Rect &) = default;
};

struct Response {
  bool hovered = false, pressed = false, clicked = false, dragged = false, focused = false,
       changed = false, double_clicked = false;
  Response &operator|=(const Response &o) noexcept {
    hovered |= o.hovered;
    pressed |= o.pressed;
    clicked |= o.clicked;
    dragged |= o.dragged;
    focused |= o.focused;
    changed |= o.changed;
    double_clicked |= o.double_clicked;
    return *this;
  }
};

struct ButtonSize {
  float width, height;
};

// Width: max(minimum, text width + 28), text width + 28 for a minimum that is not a number;
// height: the given one, else 28 in the pill look and 30 otherwise.
[[nodiscard]] ButtonSize dialog_button_size(float text_width, float min_width,
                                            std::optional<float> height, bool pill) noexcept;

// The dark cells of a checkerboard (light (250,250,250) under all, dark (214,214,214) where
// row + column is odd), clipped to the rectangle.
[[nodiscard]] std::vector<Rect> checkerboard_dark_cells(Rect rect, float cell);

// Measures a dialog button (text in "medium" at 13 points) without painting.
[[nodiscard]] ButtonSize paint_dialog_button(std::string_view text, float min_width,
                                             std::optional<float> height);
Response dialog_button(std::string_view text, float min_width, std::optional<float> height,
                       Rgba fill, Rgba text_colour, bool primary);
// An ordinary button (field_bg / text) and the default button (primary_bg / primary_text).
Response plain_dialog_button(std::string_view text, float min_width);
Response primary_dialog_button(std::string_view text, float min_width);

Response tab_button(std::string_view text, bool selected);
void section_heading(std::string_view text);
Response themed_separator();
Response toggle_switch(bool on, Rgba on_colour, Rgba bevel_off, Rgba flat_off, Rgba label_on,
                       Rgba label_off, bool bevel_look, std::string_view label);
void paint_checkerboard(Rect rect, float cell);

// Raised or sunken three-dimensional edges in the bevel look; a rounded fill otherwise.
void paint_bevel_border(Rect rect, Rgba fill, bool sunken);

} // namespace ui
