#include "editor_ui/text_field_menu.hpp"

#include "editor_ui/text_field.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

using namespace detail;

namespace {

constexpr float kMenuWidth = 170, kItemHeight = 20;

enum class MenuAction { Undo, Cut, Copy, Paste, Delete, SelectAll };

struct MenuItem {
  std::string_view label, shortcut;
  MenuAction action;
  bool needs_selection;
  bool separator_before;
};
constexpr std::array<MenuItem, 6> kItems = {{
    {"Undo", "Cmd+Z", MenuAction::Undo, false, false},
    {"Cut", "Cmd+X", MenuAction::Cut, true, true},
    {"Copy", "Cmd+C", MenuAction::Copy, true, false},
    {"Paste", "Cmd+V", MenuAction::Paste, false, false},
    {"Delete", "", MenuAction::Delete, true, false},
    {"Select All", "Cmd+A", MenuAction::SelectAll, false, true},
}};

// A chosen item, step by step over three frames: the editor takes the keyboard back, then the
// keys go down (ImGui's editor ignores keys in the frame it is activated), then up again.
// Escape only hands the keyboard back: the menu took it when it opened.
enum class ItemStep { None, Refocus, RefocusOnly, Press, Release };

// What the plugin keeps beside the shared state record: the editor's window, the menu's last
// rectangle and the chosen item on its way to the editor.
struct MenuPrivate {
  ImGuiWindow *editor_window = nullptr;
  std::optional<Rect> menu_rect;
  ItemStep step = ItemStep::None;
  ImGuiKey key = ImGuiKey_A;
  bool ctrl = false;
  unsigned editor = 0;
  bool press_shown_as_left = false; // this frame's right press reaches the editor as a left one
};

MenuPrivate &private_state() {
  return window_memory().get<MenuPrivate>("text-field-menu-private", 0);
}

ImGuiID menu_id() { return ImHashStr("text-field-menu"); }

std::pair<ImGuiKey, bool> keys_for(MenuAction action) {
  switch (action) {
  case MenuAction::Undo:
    return {ImGuiKey_Z, true};
  case MenuAction::Cut:
    return {ImGuiKey_X, true};
  case MenuAction::Copy:
    return {ImGuiKey_C, true};
  case MenuAction::Paste:
    return {ImGuiKey_V, true}; // the editor asks the platform for the clipboard text
  case MenuAction::Delete:
    return {ImGuiKey_Delete, false};
  case MenuAction::SelectAll:
    return {ImGuiKey_A, true};
  }
  return {ImGuiKey_A, true};
}

void set_key(ImGuiKey key, bool ctrl, bool down) {
  ImGuiIO &io = ImGui::GetIO();
  io.KeysDown[io.KeyMap[key]] = down;
  if (ctrl)
    io.KeyCtrl = down;
}

// Before ImGui reads the frame's input: Escape stays with the open menu, and a chosen item's
// keys go down for one frame and up in the next.
void input_hook(ImGuiContext *, ImGuiContextHook *) {
  const TextFieldMenuState before = load_text_field_menu_state();
  text_field_menu_input_hook();
  MenuPrivate &mine = private_state();
  if (before.open && !load_text_field_menu_state().open && mine.step == ItemStep::None) {
    mine.editor = before.menu_editor_id.value_or(0);
    mine.step = ItemStep::RefocusOnly;
  }
  if (mine.step == ItemStep::Press) {
    set_key(mine.key, mine.ctrl, true);
    mine.step = ItemStep::Release;
  } else if (mine.step == ItemStep::Release) {
    set_key(mine.key, mine.ctrl, false);
    mine.step = ItemStep::None;
  }
}

// Escape closes the menu before ImGui sees the frame, so ImGui's own popup is still open.
void close_menu_popup() {
  const ImGuiContext &g = *ImGui::GetCurrentContext();
  for (int level = 0; level < g.OpenPopupStack.Size; ++level)
    if (g.OpenPopupStack[level].PopupId == menu_id()) {
      ImGui::ClosePopupToLevel(level, false);
      return;
    }
}

// ImGui's editor moves its cursor only on a left press, but the menu acts where the right press
// put the cursor. So for the one frame of a right press over the focused editor, the editor is
// shown a left press there; the pass-end step then keeps the old selection when the press lay
// inside it. The left press is taken back before the frame ends, so nothing else acts on it.
void show_right_press_as_left(MenuPrivate &mine) {
  ImGuiContext &g = *ImGui::GetCurrentContext();
  ImGuiIO &io = g.IO;
  const bool over_focused_editor = g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId &&
                                   g.HoveredIdPreviousFrame == g.ActiveId;
  mine.press_shown_as_left = io.MouseClicked[ImGuiMouseButton_Right] &&
                             !io.MouseDown[ImGuiMouseButton_Left] && over_focused_editor;
  if (mine.press_shown_as_left)
    io.MouseClicked[ImGuiMouseButton_Left] = true;
}

void pass_start_hook(ImGuiContext *, ImGuiContextHook *) {
  MenuPrivate &mine = private_state();
  if (mine.menu_rect)
    text_field_menu_pass_start(*mine.menu_rect);
  show_right_press_as_left(mine);
  // The editor takes the keyboard back before it is drawn; the keys follow in the next frame.
  if (mine.step == ItemStep::Refocus || mine.step == ItemStep::RefocusOnly) {
    close_menu_popup();
    if (mine.editor_window && mine.editor != 0) {
      ImGui::SetActiveID(mine.editor, mine.editor_window);
      ImGui::SetFocusID(mine.editor, mine.editor_window);
    }
    mine.step = mine.step == ItemStep::Refocus ? ItemStep::Press : ItemStep::None;
  }
}

void pass_end_hook(ImGuiContext *, ImGuiContextHook *) {
  MenuPrivate &mine = private_state();
  if (std::exchange(mine.press_shown_as_left, false))
    ImGui::GetIO().MouseClicked[ImGuiMouseButton_Left] = false;
  text_field_menu_pass_end();
}

bool menu_item(const MenuItem &item, bool enabled) {
  const Palette p = theme_palette();
  Rect r;
  const std::string id = "##text-field-menu-" + std::string(item.label);
  ImGui::BeginDisabled(!enabled);
  const Response resp = take_button(id.c_str(), v2(kMenuWidth, kItemHeight), r);
  ImGui::EndDisabled();
  ImDrawList *list = ImGui::GetWindowDrawList();
  if (resp.hovered && enabled)
    list->AddRectFilled(min_of(r), max_of(r), im_color(p.accent), 3);
  const Rgba colour = enabled ? p.text : p.text_faint;
  const LaidText label = lay_text(tr(item.label), FontFamily::Proportional, 12.5f);
  const float y = (r.y0 + r.y1) / 2 - label.extent.y / 2;
  draw_text(list, label, v2(r.x0 + 8, y), im_color(colour), tr(item.label));
  if (!item.shortcut.empty()) {
    const std::string keys = shortcut_label(item.shortcut);
    const LaidText laid = lay_text(keys, FontFamily::Proportional, 12.5f);
    draw_text(list, laid, v2(r.x1 - 8 - laid.extent.x, y), im_color(p.text_weak), keys);
  }
  return resp.clicked && enabled;
}

} // namespace

std::string shortcut_label(std::string_view shortcut) {
  // A "+" that starts a part is the key itself ("Cmd++" is Cmd and "+").
  std::vector<std::string> parts;
  std::string current;
  for (const char c : shortcut) {
    if (c == '+' && !current.empty()) {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty())
    parts.push_back(std::move(current));
  std::string out;
  for (const std::string &part : parts) {
    if (!out.empty())
      out += '+';
    out += part == "Cmd" ? "Ctrl" : part;
  }
  return out;
}

void register_text_field_menu(ImGuiContext *context) {
  struct Hook {
    ImGuiContextHookType type;
    ImGuiContextHookCallback callback;
  };
  for (const Hook &h : {Hook{ImGuiContextHookType_NewFramePre, input_hook},
                        Hook{ImGuiContextHookType_NewFramePost, pass_start_hook},
                        Hook{ImGuiContextHookType_EndFramePre, pass_end_hook}}) {
    ImGuiContextHook hook;
    hook.Type = h.type;
    hook.Owner = ImHashStr("Lumivandre text field menu");
    hook.Callback = h.callback;
    ImGui::AddContextHook(context, &hook);
  }
}

void text_field_menu_pass_end() {
  ImGuiContext &g = *ImGui::GetCurrentContext();
  TextFieldMenuState state = load_text_field_menu_state();
  const ImGuiID focused = g.ActiveId;
  ImGuiInputTextState *edit =
      focused != 0 && g.InputTextState.ID == focused ? &g.InputTextState : nullptr;
  if (!edit) {
    state.editor_id.reset();
    state.cursor.reset();
    store_text_field_menu_state(state);
    return;
  }
  const CursorRange now{static_cast<std::size_t>(edit->Stb.select_start),
                        static_cast<std::size_t>(edit->Stb.select_end)};
  const ImGuiIO &io = g.IO;
  // The editor is hovered only while the press lies inside it on the topmost layer.
  if (io.MouseClicked[ImGuiMouseButton_Right] && g.HoveredId == focused) {
    const CursorRange range =
        range_after_right_click(state.cursor, state.editor_id == focused, now);
    edit->Stb.select_start = static_cast<int>(range.primary);
    edit->Stb.select_end = static_cast<int>(range.secondary);
    edit->Stb.cursor = static_cast<int>(range.secondary);
    state.has_selection = !range.empty();
    state.menu_pos[0] = io.MouseClickedPos[ImGuiMouseButton_Right].x;
    state.menu_pos[1] = io.MouseClickedPos[ImGuiMouseButton_Right].y;
    state.menu_editor_id = focused;
    state.open = true;
    private_state().editor_window = g.ActiveIdWindow;
    ImGui::OpenPopupEx(menu_id());
    state.editor_id = focused;
    state.cursor = range;
    store_text_field_menu_state(state);
    return;
  }
  state.editor_id = focused;
  state.cursor = now;
  store_text_field_menu_state(state);
}

void show_text_field_menu() {
  TextFieldMenuState state = load_text_field_menu_state();
  MenuPrivate &mine = private_state();
  if (!state.open) {
    mine.menu_rect.reset();
    return;
  }
  const ImGuiID id = menu_id();
  if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None))
    ImGui::OpenPopupEx(id);
  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  const float height = kItemHeight * kItems.size() + 2 * ImGui::GetStyle().ItemSpacing.y * 2 +
                       ImGui::GetStyle().WindowPadding.y * 2 + 16;
  const float x =
      std::clamp(state.menu_pos[0], viewport->Pos.x,
                 std::max(viewport->Pos.x, viewport->Pos.x + viewport->Size.x - kMenuWidth - 16));
  const float y =
      std::clamp(state.menu_pos[1], viewport->Pos.y,
                 std::max(viewport->Pos.y, viewport->Pos.y + viewport->Size.y - height));
  ImGui::SetNextWindowPos(v2(x, y));
  if (!ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                   ImGuiWindowFlags_NoSavedSettings)) {
    state.open = false;
    store_text_field_menu_state(state);
    mine.menu_rect.reset();
    return;
  }
  std::optional<MenuAction> chosen;
  for (const MenuItem &item : kItems) {
    if (item.separator_before)
      ImGui::Separator();
    if (menu_item(item, !item.needs_selection || state.has_selection))
      chosen = item.action;
  }
  mine.menu_rect =
      to_rect(ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                                            ImGui::GetWindowPos().y + ImGui::GetWindowHeight()));
  if (chosen) {
    ImGui::CloseCurrentPopup();
    state.open = false;
    store_text_field_menu_state(state);
    const auto [key, ctrl] = keys_for(*chosen);
    mine.key = key;
    mine.ctrl = ctrl;
    mine.editor = state.menu_editor_id.value_or(0);
    mine.step = ItemStep::Refocus;
  }
  ImGui::EndPopup();
}

} // namespace ui
