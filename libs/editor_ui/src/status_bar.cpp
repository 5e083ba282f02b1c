/*
 * Pill themes draw the built-in readouts in a fixed-height child window, while other themes run
 * the caller's own items instead.
 */
#include "editor_ui/status_bar.hpp"

#include "editor_ui/theme.hpp"

#include <imgui.h>

namespace ui {

void status_bar(StatusInput &input, const std::function<void()> &own_items) {
  if (!theme_palette().pill) {
    own_items();
    return;
  }
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar |
                                     ImGuiWindowFlags_NoScrollWithMouse |
                                     ImGuiWindowFlags_NoBackground;
  if (ImGui::BeginChild("##status-bar", ImVec2(0, kCompactStatusBarHeight), false, flags))
    status_readouts(input);
  // ImGui needs EndChild even when BeginChild returns false.
  ImGui::EndChild();
}

} // namespace ui
