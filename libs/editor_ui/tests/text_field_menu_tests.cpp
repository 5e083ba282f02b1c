#include "editor_ui/text_field.hpp"
#include "editor_ui/text_field_menu.hpp"
#include "editor_ui/theme.hpp"

#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <imgui_stdlib.h>

namespace ui {
namespace {

TEST(TextFieldMenu, ShortcutLabels) {
  EXPECT_EQ(shortcut_label("Cmd+Z"), "Ctrl+Z");
  EXPECT_EQ(shortcut_label("Cmd+Shift+A"), "Ctrl+Shift+A");
  EXPECT_EQ(shortcut_label("Cmd++"), "Ctrl++");
  EXPECT_EQ(shortcut_label("+"), "+");
  EXPECT_EQ(shortcut_label(""), "");
}

// A plain ImGui editor (not the kit's field): the menu serves every text editor.
struct PlainEditor {
  std::string text = "abcdef";
  unsigned id = 0;
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("##editor-window", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    ImGui::SetNextItemWidth(200);
    ImGui::InputText("##plain", &text);
    id = ImGui::GetItemID();
    ImGui::End();
    show_text_field_menu();
  }
};

void select(unsigned id, int from, int to) {
  ImGuiInputTextState *state = ImGui::GetInputTextState(id);
  ASSERT_NE(state, nullptr);
  state->Stb.select_start = from;
  state->Stb.select_end = to;
  state->Stb.cursor = to;
}

void right_press(ui_test::FrameHarness &h, float x, float y, const std::function<void()> &draw) {
  h.move_to(x, y);
  ImGui::GetIO().MouseDown[1] = true;
  h.frame(draw);
  ImGui::GetIO().MouseDown[1] = false;
  h.frame(draw);
}

bool menu_popup_open() {
  return ImGui::IsPopupOpen(ImHashStr("text-field-menu"), ImGuiPopupFlags_None);
}

TEST(TextFieldMenu, OpensOverAnyEditorAndKeepsTheSelectionUnderThePress) {
  ui_test::FrameHarness h;
  register_text_field_menu(ImGui::GetCurrentContext());
  PlainEditor editor;
  const auto draw = [&] { editor.draw(); };
  h.click(40, 30, draw); // the editor takes the keyboard
  ASSERT_EQ(ImGui::GetActiveID(), editor.id);
  select(editor.id, 0, 3);
  h.frame(draw); // the pass-end step records "abc"
  h.move_to(30, 30);
  ImGui::GetIO().MouseDown[1] = true;
  h.frame(draw);
  // The press frame records the range the menu acts on.
  TextFieldMenuState state = load_text_field_menu_state();
  EXPECT_TRUE(state.open);
  EXPECT_TRUE(state.has_selection);
  EXPECT_EQ(state.menu_editor_id, editor.id);
  EXPECT_FLOAT_EQ(state.menu_pos[0], 30);
  ASSERT_TRUE(state.cursor);
  EXPECT_EQ(std::min(state.cursor->primary, state.cursor->secondary), 0u);
  EXPECT_EQ(std::max(state.cursor->primary, state.cursor->secondary), 3u);
  ImGui::GetIO().MouseDown[1] = false;
  h.frame(draw);
  EXPECT_TRUE(load_text_field_menu_state().open);
  h.frame(draw); // the menu sizes itself to its items

  // Choosing Select All (the last item) hands the keyboard back and selects the whole text.
  const ImGuiContext &g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.OpenPopupStack.empty());
  const ImGuiWindow *menu = g.OpenPopupStack.back().Window;
  ASSERT_NE(menu, nullptr);
  const float x = menu->Pos.x + ImGui::GetStyle().WindowPadding.x + 40;
  const float y = menu->Pos.y + menu->Size.y - ImGui::GetStyle().WindowPadding.y - 10;
  h.click(x, y, draw);
  EXPECT_FALSE(load_text_field_menu_state().open);
  for (int frame = 0; frame < 3; ++frame) // refocus, keys down, keys up
    h.frame(draw);
  EXPECT_EQ(ImGui::GetActiveID(), editor.id);
  const ImGuiInputTextState *edit = ImGui::GetInputTextState(editor.id);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(std::min(edit->Stb.select_start, edit->Stb.select_end), 0);
  EXPECT_EQ(std::max(edit->Stb.select_start, edit->Stb.select_end), 6);
  EXPECT_EQ(editor.text, "abcdef");
}

TEST(TextFieldMenu, EscapeClosesOnlyTheMenuAndTheEditorKeepsTheKeyboard) {
  ui_test::FrameHarness h;
  register_text_field_menu(ImGui::GetCurrentContext());
  PlainEditor editor;
  const auto draw = [&] { editor.draw(); };
  h.click(40, 30, draw);
  ASSERT_EQ(ImGui::GetActiveID(), editor.id);
  right_press(h, 30, 30, draw);
  h.frame(draw);
  ASSERT_TRUE(load_text_field_menu_state().open);
  ASSERT_TRUE(menu_popup_open());

  h.key(ImGuiKey_Escape);
  h.frame(draw);
  EXPECT_FALSE(load_text_field_menu_state().open);
  h.frame(draw);
  EXPECT_FALSE(menu_popup_open());
  EXPECT_EQ(ImGui::GetActiveID(), editor.id);
  EXPECT_EQ(ImGui::GetFocusID(), editor.id);
  EXPECT_EQ(editor.text, "abcdef"); // Escape did not reach the editor as a revert

  // Typing goes on into the same editor, at the cursor the right-press put down.
  ImGui::GetIO().AddInputCharacter('x');
  h.frame(draw);
  h.frame(draw);
  EXPECT_EQ(editor.text.size(), 7u);
  EXPECT_NE(editor.text.find('x'), std::string::npos);
  EXPECT_EQ(ImGui::GetActiveID(), editor.id);

  // The menu opens again on the next right-press.
  right_press(h, 30, 30, draw);
  h.frame(draw);
  EXPECT_TRUE(load_text_field_menu_state().open);
  EXPECT_TRUE(menu_popup_open());
}

// The x of the middle of character `index` of the plain editor's text.
float editor_char_x(const std::string &text, std::size_t index) {
  const float start = 20 + ImGui::GetStyle().FramePadding.x;
  const float before = ImGui::CalcTextSize(text.substr(0, index).c_str()).x;
  return start + before + ImGui::CalcTextSize(text.substr(index, 1).c_str()).x / 2;
}

// Hovers the open menu's item with the label, scanning down the menu; false when none is found.
bool hover_menu_item(ui_test::FrameHarness &h, std::string_view label,
                     const std::function<void()> &draw) {
  const ImGuiContext &g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.empty() || g.OpenPopupStack.back().Window == nullptr)
    return false;
  ImGuiWindow *menu = g.OpenPopupStack.back().Window;
  const ImGuiID wanted = menu->GetID(("##text-field-menu-" + std::string(label)).c_str());
  for (float y = menu->Pos.y + 1; y < menu->Pos.y + menu->Size.y; y += 2) {
    h.move_to(menu->Pos.x + menu->Size.x / 2, y);
    h.frame(draw);
    if (g.HoveredIdPreviousFrame == wanted || g.HoveredId == wanted)
      return true;
  }
  return false;
}

TEST(TextFieldMenu, CutCopyAndDeleteNeedTheSelectionUnderThePress) {
  ui_test::FrameHarness h;
  register_text_field_menu(ImGui::GetCurrentContext());
  PlainEditor editor;
  const auto draw = [&] { editor.draw(); };
  const auto open_with_abc_selected = [&](std::size_t pressed_char) {
    h.click(40, 30, draw);
    ASSERT_EQ(ImGui::GetActiveID(), editor.id);
    select(editor.id, 0, 3);
    const float x = editor_char_x(editor.text, pressed_char);
    h.move_to(x, 30);
    h.frame(draw); // the pass-end step records "abc" with the pointer over the press point
    right_press(h, x, 30, draw);
    h.frame(draw); // the menu sizes itself to its items
    ASSERT_TRUE(load_text_field_menu_state().open);
  };

  // A press on "b" keeps "abc" selected: Cut is enabled and cuts it.
  open_with_abc_selected(1);
  EXPECT_TRUE(load_text_field_menu_state().has_selection);
  ASSERT_TRUE(hover_menu_item(h, "Cut", draw));
  h.press(true);
  h.frame(draw);
  h.press(false);
  h.frame(draw);
  EXPECT_FALSE(load_text_field_menu_state().open);
  for (int frame = 0; frame < 3; ++frame) // refocus, keys down, keys up
    h.frame(draw);
  EXPECT_EQ(editor.text, "def");

  // A press on "e" collapses the selection at the press: Cut is disabled and does nothing.
  h.click(600, 600, draw); // a click outside lets the editor go, so its text can be reset
  editor.text = "abcdef";
  open_with_abc_selected(4);
  EXPECT_FALSE(load_text_field_menu_state().has_selection);
  const ImGuiInputTextState *edit = ImGui::GetInputTextState(editor.id);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Stb.select_start, edit->Stb.select_end);
  EXPECT_GE(edit->Stb.cursor, 4); // at the pressed "e", on either side of it
  EXPECT_LE(edit->Stb.cursor, 5);
  ASSERT_TRUE(hover_menu_item(h, "Cut", draw));
  h.press(true);
  h.frame(draw);
  h.press(false);
  for (int frame = 0; frame < 4; ++frame)
    h.frame(draw);
  EXPECT_TRUE(load_text_field_menu_state().open) << "a disabled item is not chosen";
  EXPECT_EQ(editor.text, "abcdef");
}

TEST(TextFieldMenu, NoFocusedEditorNoMenu) {
  ui_test::FrameHarness h;
  register_text_field_menu(ImGui::GetCurrentContext());
  PlainEditor editor;
  const auto draw = [&] { editor.draw(); };
  h.frame(draw);
  right_press(h, 30, 30, draw); // the editor is not focused: the press opens nothing
  EXPECT_FALSE(load_text_field_menu_state().open);
  EXPECT_FALSE(load_text_field_menu_state().editor_id);
}

} // namespace
} // namespace ui
