/*
 * Draws a themed single-line text field around ImGui's editor and supports its right-click menu.
 * The frame is painted first, and a transparent editor is then placed inside it, working on a copy
 * of the caller's text. Focus requests and the menu state live in the window memory, where other
 * code leaves them for a later frame. The menu helpers each load that state, change it and store
 * it back, since loading gives a copy.
 */
#include "editor_ui/text_field.hpp"

#include "editor_ui/fonts.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace ui {

using namespace detail;

// Widths below 16 are raised to 16, which leaves the editor 4 units. A width of 100 gives an 88 x
// 20 editor inside a 100 x 24 frame.
TextFieldLayout text_field_layout(float x, float y, float width) noexcept {
  const float w = std::max(width, 16.0f);
  const Rect frame{x, y, x + w, y + 24};
  return {frame, {frame.x0 + 6, frame.y0 + 2, frame.x1 - 6, frame.y1 - 2}};
}

Rgba text_selection_colour(const Palette &p) noexcept {
  if (!p.pill)
    return p.accent_fill;
  // The index is checked before the cast, so an id outside the theme list counts as light.
  const bool dark = p.theme_id < kThemeCount && theme_is_dark(static_cast<Theme>(p.theme_id));
  return dark ? Rgba{96, 96, 96, 255} : Rgba{201, 201, 201, 255};
}

// Keeps the old selection when the click lands inside it or on either end. With 3 to 7 selected, a
// click at 5 keeps it and a click at 8 moves the cursor there. The kept range also keeps its
// direction.
CursorRange range_after_right_click(const std::optional<CursorRange> &previous, bool same_editor,
                                    CursorRange at_click) noexcept {
  if (!same_editor || !previous || previous->empty())
    return at_click;
  const std::size_t lo = std::min(previous->primary, previous->secondary);
  const std::size_t hi = std::max(previous->primary, previous->secondary);
  const std::size_t c = at_click.primary;
  return c >= lo && c <= hi ? *previous : at_click;
}

namespace {

struct LimitGuard {
  std::optional<std::size_t> limit;
  std::size_t previous_bytes;
};

// Counts the bytes that start a character by skipping UTF-8 continuation bytes, so a two-byte
// letter counts once.
std::size_t utf8_chars(const char *text, int bytes) {
  std::size_t n = 0;
  for (int i = 0; i < bytes; ++i)
    n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// An edit that would take the text past the character limit is taken back whole, so the
// editor refuses the typed or pasted characters instead of cutting the text's end.
int refuse_over_limit(ImGuiInputTextCallbackData *data) {
  auto *guard = static_cast<LimitGuard *>(data->UserData);
  if (guard->limit && utf8_chars(data->Buf, data->BufTextLen) > *guard->limit) {
    // The growth in bytes is taken to lie just before the cursor. With a limit of 5, pasting two
    // letters after "hello" gives 7 bytes, so 2 are deleted from offset 5.
    const int inserted = data->BufTextLen - static_cast<int>(guard->previous_bytes);
    if (inserted > 0 && data->CursorPos >= inserted)
      data->DeleteChars(data->CursorPos - inserted, inserted);
  }
  // Read after the deletion, because DeleteChars shortens the buffer and the next edit is measured
  // from this length.
  guard->previous_bytes = static_cast<std::size_t>(data->BufTextLen);
  return 0;
}

} // namespace

// Must run before ImGui reads the keys for the frame. Clearing the key here lets Escape close the
// menu without ImGui also acting on it.
void text_field_menu_input_hook() {
  TextFieldMenuState state = load_text_field_menu_state();
  if (!state.open)
    return;
  ImGuiIO &io = ImGui::GetIO();
  bool *escape = &io.KeysDown[io.KeyMap[ImGuiKey_Escape]];
  if (*escape) {
    *escape = false;
    state.open = false;
    store_text_field_menu_state(state);
  }
}

// A press of any mouse button outside the rectangle closes the menu. It needs the frame's click
// flags, so it must run after ImGui has updated them.
void text_field_menu_pass_start(const Rect &menu) {
  TextFieldMenuState state = load_text_field_menu_state();
  if (!state.open)
    return;
  const ImGuiIO &io = ImGui::GetIO();
  for (int b = 0; b < IM_ARRAYSIZE(io.MouseClicked); ++b) {
    const ImVec2 at = io.MouseClickedPos[b];
    if (io.MouseClicked[b] &&
        !(at.x >= menu.x0 && at.x < menu.x1 && at.y >= menu.y0 && at.y < menu.y1)) {
      state.open = false;
      store_text_field_menu_state(state);
      return;
    }
  }
}

Response styled_text_field(std::string_view id, std::string &text, std::string_view hint,
                           float width, bool monospace, std::optional<std::size_t> char_limit) {
  const Palette p = theme_palette();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const TextFieldLayout layout = text_field_layout(at.x, at.y, width);
  ImGui::Dummy(ImVec2(layout.frame.width(), layout.frame.height()));
  // Saved after the frame's space is reserved and restored at the end, so the caller's layout
  // moves on by the frame and not by the smaller editor.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  paint_bevel_border(layout.frame, p.field_bg, true);
  // The half-unit inset centres the thin outline on whole pixels.
  if (!p.bevel)
    ImGui::GetWindowDrawList()->AddRect(v2(layout.frame.x0 + 0.5f, layout.frame.y0 + 0.5f),
                                        v2(layout.frame.x1 - 0.5f, layout.frame.y1 - 0.5f),
                                        im_color(p.control_border), paint_radius(p.radius_small));
  ImGui::SetCursorScreenPos(min_of(layout.inner));
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::PushFont(ui_font(monospace ? FontFamily::Monospace : FontFamily::Proportional,
                          monospace ? 12.0f : 12.5f));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, im_color(text_selection_colour(p)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // Centres the text vertically, which needs the field's font already pushed: a 12.5 font in 20
  // units gets 3.75 above and below.
  ImGui::PushStyleVar(
      ImGuiStyleVar_FramePadding,
      ImVec2(0, std::max(0.0f, (layout.inner.height() - ImGui::GetFontSize()) / 2)));
  ImGui::SetNextItemWidth(layout.inner.width());
  WindowMemory &memory = window_memory();
  // Taken after PushID so that it equals the ID ImGui gives the editor below; focus requests and
  // tab stops rely on that match.
  const ImGuiID editor_id = ImGui::GetID("##edit");
  ImGuiInputTextFlags flags = char_limit ? ImGuiInputTextFlags_CallbackEdit : 0;
  if (memory.focus_request && *memory.focus_request == editor_id) {
    // Keyboard focus goes to the next widget, so this has to come before the editor is drawn.
    ImGui::SetKeyboardFocusHere();
    memory.focus_request.reset();
  }
  // The first field drawn after the request takes it and clears it, so later fields keep their
  // state.
  if (memory.focus_next_field_selected) {
    ImGui::SetKeyboardFocusHere();
    flags |= ImGuiInputTextFlags_AutoSelectAll;
    memory.focus_next_field_selected = false;
  }
  std::string edited = text;
  LimitGuard guard{char_limit, edited.size()};
  const bool changed = ImGui::InputTextWithHint("##edit", std::string(hint).c_str(), &edited, flags,
                                                char_limit ? refuse_over_limit : nullptr, &guard);
  if (memory.collect_tab_stops)
    memory.tab_stops.push_back(editor_id);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  ImGui::PopID();
  Response r;
  // These queries describe the last item, which is still the editor because the pops above add
  // none.
  r.hovered = ImGui::IsItemHovered();
  r.focused = ImGui::IsItemActive();
  if (changed) {
    // ImGui can report an edit that the limit then took back, so the texts are compared before a
    // change is announced.
    r.changed = edited != text;
    text = edited;
  }
  ImGui::SetCursorScreenPos(after);
  return r;
}

// Only sets a flag; focus moves when the next field is drawn.
void focus_next_text_field_selected() { window_memory().focus_next_field_selected = true; }

TextFieldMenuState load_text_field_menu_state() {
  // Looking up does not create a record, so before the first store this returns a closed default
  // state.
  const auto *state = window_memory().find<TextFieldMenuState>("text-field-menu", 0);
  return state ? *state : TextFieldMenuState{};
}

void store_text_field_menu_state(const TextFieldMenuState &state) {
  window_memory().get<TextFieldMenuState>("text-field-menu", 0) = state;
}

} // namespace ui
