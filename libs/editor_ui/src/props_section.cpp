/*
 * Draws a collapsible section header and remembers whether it is open. The state lives in the
 * window memory under an id made from the section key, so it persists between frames. The caller
 * draws the section's contents only when true is returned.
 */
#include "editor_ui/props_section.hpp"

#include "editor_ui/access_tree.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace ui {

using namespace detail;

namespace {

// A section seen for the first time starts open.
struct SectionOpen {
  bool open = true;
};

} // namespace

bool props_section(std::string_view key, std::string_view title) {
  const Palette p = theme_palette();
  // Keyed by the section key alone, not by the panel drawing it.
  const ImGuiID id = ImHashStr(("props-section/" + std::string(key)).c_str());
  SectionOpen &state = window_memory().get<SectionOpen>("props-section", id);
  ImGui::Dummy(ImVec2(0, 4));
  themed_separator();
  Rect r;
  const std::string button_id = "##props-" + std::string(key);
  // The width is kept at 1 or more because ImGui doesn't accept a button of zero size.
  const Response header =
      take_button(button_id.c_str(), v2(std::max(1.0f, ImGui::GetContentRegionAvail().x), 24), r);
  if (header.hovered)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Toggled before anything is painted, so the arrow, the accessibility report and the return
  // value all show the new state in the frame of the click.
  if (header.clicked)
    state.open = !state.open;
  // This describes the last ImGui item, so it must come before the spacer below takes that place.
  report_last_item(AccessRole::CollapsingHeader, title, header, state.open);
  const float cy = (r.y0 + r.y1) / 2;
  paint_icon(state.open ? "chevron-down" : "chevron-right", {r.x0 + 1, cy - 6, r.x0 + 13, cy + 6},
             11, p.text_weak);
  const std::string_view shown = tr(title);
  const LaidText laid = lay_text(shown, FontFamily::Semibold, 12.0f);
  draw_text(ImGui::GetWindowDrawList(), laid, v2(r.x0 + 18, cy - laid.extent.y / 2),
            im_color(p.text), shown);
  if (state.open)
    ImGui::Dummy(ImVec2(0, 2));
  return state.open;
}

} // namespace ui
