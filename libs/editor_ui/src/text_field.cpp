#include "editor_ui/text_field.hpp"

#include "editor_ui/fonts.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace ui {

using namespace detail;

TextFieldLayout text_field_layout(float x, float y, float width) noexcept {
  const float w = std::max(width, 16.0f);
  const Rect frame{x, y, x + w, y + 24};
  return {frame, {frame.x0 + 6, frame.y0 + 2, frame.x1 - 6, frame.y1 - 2}};
}

Rgba text_selection_colour(const Palette &p) noexcept {
  if (!p.pill)
    return p.accent_fill;
  const bool dark = p.theme_id < kThemeCount && theme_is_dark(static_cast<Theme>(p.theme_id));
  return dark ? Rgba{96, 96, 96, 255} : Rgba{201, 201, 201, 255};
}

CursorRange range_after_right_click(const std::optional<CursorRange> &previous, bool same_editor,
                                    CursorRange at_click) noexcept {
  if (!same_editor || !previous || previous->empty())
    return at_click;
  const std::size_t lo = std::min(previous->primary, previous->secondary);
  const std::size_t hi = std::max(previous->primary, previous->secondary);
  const std::size_t c = at_click.primary;
  return c >= lo && c <= hi ? *previous : at_click;
}

Response styled_text_field(std::string_view id, std::string &text, std::string_view hint,
                           float width, bool monospace, std::optional<std::size_t> char_limit) {
  const Palette p = theme_palette();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const TextFieldLayout layout = text_field_layout(at.x, at.y, width);
  ImGui::Dummy(ImVec2(layout.frame.width(), layout.frame.height()));
  const ImVec2 after = ImGui::GetCursorScreenPos();
  paint_bevel_border(layout.frame, p.field_bg, true);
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
  ImGui::PushStyleVar(
      ImGuiStyleVar_FramePadding,
      ImVec2(0, std::max(0.0f, (layout.inner.height() - ImGui::GetFontSize()) / 2)));
  ImGui::SetNextItemWidth(layout.inner.width());
  WindowMemory &memory = window_memory();
  const ImGuiID editor_id = ImGui::GetID("##edit");
  if (memory.focus_request && *memory.focus_request == editor_id) {
    ImGui::SetKeyboardFocusHere();
    memory.focus_request.reset();
  }
  std::string edited = text;
  const bool changed = ImGui::InputTextWithHint("##edit", std::string(hint).c_str(), &edited);
  if (memory.collect_tab_stops)
    memory.tab_stops.push_back(editor_id);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  ImGui::PopID();
  Response r;
  r.hovered = ImGui::IsItemHovered();
  r.focused = ImGui::IsItemActive();
  if (changed) {
    // The limit counts characters, not bytes.
    if (char_limit) {
      std::size_t chars = 0, cut = edited.size();
      for (std::size_t i = 0; i < edited.size(); ++i)
        if ((static_cast<unsigned char>(edited[i]) & 0xC0) != 0x80 && ++chars > *char_limit) {
          cut = i;
          break;
        }
      edited.resize(cut);
    }
    r.changed = edited != text;
    text = edited;
  }
  ImGui::SetCursorScreenPos(after);
  return r;
}

TextFieldMenuState load_text_field_menu_state() {
  const auto *state = window_memory().find<TextFieldMenuState>("text-field-menu", 0);
  return state ? *state : TextFieldMenuState{};
}

void store_text_field_menu_state(const TextFieldMenuState &state) {
  window_memory().get<TextFieldMenuState>("text-field-menu", 0) = state;
}

} // namespace ui
