#include "editor_ui/status_readouts.hpp"

#include "editor_ui/common_controls.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

namespace ui {

using namespace detail;

void status_message(std::string_view text, bool warning, const Palette &p) {
  if (text.empty())
    return;
  ImGui::Dummy(ImVec2(17, 16));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float x = (a.x + b.x) / 2;
  ImGui::GetWindowDrawList()->AddLine(v2(x, a.y), v2(x, b.y), im_color(p.separator), 1.0f);
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(status_message_colour(text, warning, p)));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void status_readouts(StatusInput &in) {
  const Palette p = theme_palette();
  if (!in.active_document) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text_weak));
    ImGui::TextUnformatted(std::string(tr("No document")).c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
    status_message(in.status_text, in.status_warning, p);
    return;
  }
  const std::string key = in.status_readout ? *in.status_readout : std::string("dimensions");
  const std::string readout = readout_text(key, *in.active_document, in.rulers, in.tool_name);
  if (in.zoom) {
    const ZoomRange range = zoom_field_range(*in.zoom, in.image_width, in.image_height);
    float percent = (std::isfinite(*in.zoom) ? *in.zoom : 1.0f) * 100;
    if (number_field("status-zoom", percent, range.min_percent, range.max_percent, "%", 64,
                     p.pill ? 18 : 22)) {
      *in.zoom = zoom_from_field(percent, range.min_zoom);
      if (in.fit)
        *in.fit = false;
    }
    ImGui::SameLine();
  }
  ImGui::Dummy(ImVec2(12, 0));
  ImGui::SameLine();
  ImGui::PushFont(ui_font(FontFamily::Proportional, 12.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text_weak));
  ImGui::TextUnformatted(std::string(tr(readout)).c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::SameLine();
  Rect r;
  const Response chevron = take_button("##readout-chevron", v2(18, 18), r);
  if (chevron.hovered) {
    ImGui::GetWindowDrawList()->AddRectFilled(min_of(r), max_of(r), im_color(p.hover_bg),
                                              paint_radius(p.radius_small));
    ImGui::SetTooltip("%s", std::string(tr("Show")).c_str());
  }
  paint_icon(layout_is_rtl() ? "chevron-left" : "chevron-right", r, 11, p.text_weak);
  if (chevron.clicked)
    ImGui::OpenPopup("##readout-menu");
  if (ImGui::BeginPopup("##readout-menu")) {
    ImGui::Dummy(ImVec2(200, 0));
    for (const ReadoutRow &row : kStatusReadouts)
      if (ImGui::Selectable(std::string(row.menu_label).c_str(), key == row.key) &&
          in.status_readout)
        *in.status_readout = std::string(row.key);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  status_message(in.status_text, in.status_warning, p);
}

} // namespace ui
