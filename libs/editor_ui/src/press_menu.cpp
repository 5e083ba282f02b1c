#include "editor_ui/press_menu.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace ui {

bool press_menu_state(unsigned id, bool pressed_this_frame) {
  ImGuiContext &g = *ImGui::GetCurrentContext();
  const bool open = ImGui::IsPopupOpen(id, ImGuiPopupFlags_None);
  if (!pressed_this_frame)
    return open;
  if (!open) {
    ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    return true;
  }
  for (int level = 0; level < g.OpenPopupStack.Size; ++level)
    if (g.OpenPopupStack[level].PopupId == id) {
      ImGui::ClosePopupToLevel(level, true);
      break;
    }
  return false;
}

bool press_menu_close_on_click() {
  // A disabled item is never hovered, and the press that opened the pop-up holds no item, so
  // its release over an item counts like a click on it.
  if (!ImGui::IsItemHovered() || !ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    return false;
  ImGui::CloseCurrentPopup();
  return true;
}

} // namespace ui
