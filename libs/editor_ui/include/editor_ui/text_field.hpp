#pragma once
// The kit's styled single-line text field, and the state of the right-click menu that every
// text editor of the window gets (the frame shows the menu and carries out its items).

#include "editor_ui/widgets.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The frame (at least 16 points wide, 24 high) and the editor area inside it (6 points in on
// the sides, 2 on top and bottom).
struct TextFieldLayout {
  Rect frame;
  Rect inner;
};
[[nodiscard]] TextFieldLayout text_field_layout(float x, float y, float width) noexcept;
// The selection fill: opaque grey by the theme's tone in the pill look, accent_fill otherwise.
[[nodiscard]] Rgba text_selection_colour(const Palette &p) noexcept;

Response styled_text_field(std::string_view id, std::string &text, std::string_view hint,
                           float width, bool monospace, std::optional<std::size_t> char_limit);

// The next styled text field drawn takes keyboard focus with its whole text selected.
void focus_next_text_field_selected();

struct CursorRange {
  std::size_t primary = 0, secondary = 0;
  [[nodiscard]] bool empty() const noexcept { return primary == secondary; }
  friend bool operator==(const CursorRange &, const CursorRange &) = default;
};

struct TextFieldMenuState {
  std::optional<unsigned> editor_id;
  std::optional<CursorRange> cursor;
  float menu_pos[2] = {0, 0}; // where the press that opened the menu was
  std::optional<unsigned> menu_editor_id;
  bool has_selection = false;
  bool open = false;
};

// The cursor range the menu acts on after a right-click that put the cursor at `click`: the
// previous selection of the same editor when the click lies inside it (its end included), else
// the click's own position.
[[nodiscard]] CursorRange range_after_right_click(const std::optional<CursorRange> &previous,
                                                  bool same_editor, CursorRange at_click) noexcept;

[[nodiscard]] TextFieldMenuState load_text_field_menu_state();
void store_text_field_menu_state(const TextFieldMenuState &state);

// Before ImGui sees a frame's input: while the menu is open, Escape only closes the menu (it
// reaches neither the editor nor the dialog around it).
void text_field_menu_input_hook();
// At the start of a pass: a press outside the open menu's rectangle closes it.
void text_field_menu_pass_start(const Rect &menu_rect);

} // namespace ui
