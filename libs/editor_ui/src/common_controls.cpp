/*
 * Draws small ImGui controls: a numeric drag field, a checkbox, a caption, and icons made of
 * lines, alone or as buttons. The calls lay out and paint within the current frame, so an ImGui
 * window must be open. icon_button forwards to icon_button_selected, which first lets take_button
 * handle input and fill in the rectangle, then paints the background and the icon into it.
 * Captions, checkbox labels and tooltips go through tr before they are shown.
 */
#include "editor_ui/common_controls.hpp"

#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

using namespace detail;

bool number_field(const char *id, float &value, float min, float max, std::string_view suffix,
                  float width, float height) {
  ImGui::PushID(id);
  ImGui::SetNextItemWidth(width);
  // A drag field is as tall as its font plus twice the vertical padding, so the wanted height is
  // turned into padding: height 24 with a 14 pixel font gives 5. A height below the font size
  // gives 0.
  const float padding = std::max(0.0f, (height - ImGui::GetFontSize()) / 2);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, padding));
  std::string format = "%g";
  // The suffix ends up in a printf format, so a percent sign has to be doubled: "%" gives "%g%%".
  for (const char c : suffix)
    format += c == '%' ? std::string("%%") : std::string(1, c);
  float edited = value;
  // AlwaysClamp applies the limits to numbers typed into the field as well as to dragging.
  const bool changed = ImGui::DragFloat("##value", &edited, 0.5f, min, max, format.c_str(),
                                        ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleVar();
  ImGui::PopID();
  if (changed)
    value = edited;
  return changed;
}

bool checkbox(std::string_view label, bool &value, bool enabled) {
  const std::string shown(tr(label));
  if (!enabled) {
    ImGui::BeginDisabled();
    // The disabled box works on a copy, so the caller's value cannot change here.
    bool shown_value = value;
    ImGui::Checkbox(shown.c_str(), &shown_value);
    ImGui::EndDisabled();
    return false;
  }
  return ImGui::Checkbox(shown.c_str(), &value);
}

void small_caption(std::string_view text) {
  const Palette p = theme_palette();
  const std::string_view shown = tr(text);
  // The dummy item reserves a slot of 112 by 22 and the text is painted over it, ending 8 pixels
  // before the right edge. Text wider than 104 therefore starts left of the slot.
  ImGui::Dummy(ImVec2(112, 22));
  const Rect r = to_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const LaidText laid = lay_text(shown, FontFamily::Proportional, 12.0f);
  draw_text(ImGui::GetWindowDrawList(), laid,
            v2(r.x1 - 8 - laid.extent.x, (r.y0 + r.y1) / 2 - laid.extent.y / 2),
            im_color(p.text_weak), shown);
  ImGui::SameLine();
}

// Shapes are centred in box and scaled by h, half the requested size. An unknown icon name draws
// nothing.
void paint_icon(std::string_view icon, Rect box, float size, Rgba colour) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  const std::uint32_t c = im_color(colour);
  const float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2, h = size / 2;
  if (icon == "x") {
    list->AddLine(v2(cx - h, cy - h), v2(cx + h, cy + h), c, 1.5f);
    list->AddLine(v2(cx + h, cy - h), v2(cx - h, cy + h), c, 1.5f);
  } else if (icon == "chevron-right" || icon == "chevron-left") {
    // The sign of d mirrors the chevron about its centre: with h at 8, the tip lies 4 pixels to
    // the right or to the left.
    const float d = icon == "chevron-right" ? 1.0f : -1.0f;
    const ImVec2 pts[] = {v2(cx - d * h / 2, cy - h), v2(cx + d * h / 2, cy),
                          v2(cx - d * h / 2, cy + h)};
    list->AddPolyline(pts, 3, c, 0, 1.5f);
  } else if (icon == "chevron-down") {
    const ImVec2 pts[] = {v2(cx - h, cy - h / 2), v2(cx, cy + h / 2), v2(cx + h, cy - h / 2)};
    list->AddPolyline(pts, 3, c, 0, 1.5f);
  } else if (icon == "triangle-alert") {
    list->AddTriangle(v2(cx, cy - h), v2(cx + h, cy + h * 0.8f), v2(cx - h, cy + h * 0.8f), c,
                      2.0f);
    list->AddLine(v2(cx, cy - h * 0.35f), v2(cx, cy + h * 0.3f), c, 2.0f);
    list->AddCircleFilled(v2(cx, cy + h * 0.55f), 1.5f, c);
  } else if (icon == "cube") {
    // The factor is the cosine of 30 degrees, which puts the six corners on a circle of radius r.
    // Joining the centre to corners 1, 3 and 5 gives the inner edges of the cube.
    const float r = h, k = 0.8660254f * r;
    const ImVec2 hex[] = {v2(cx, cy - r), v2(cx + k, cy - r / 2), v2(cx + k, cy + r / 2),
                          v2(cx, cy + r), v2(cx - k, cy + r / 2), v2(cx - k, cy - r / 2)};
    list->AddPolyline(hex, 6, c, ImDrawFlags_Closed, 1.2f);
    list->AddLine(v2(cx, cy), hex[1], c, 1.2f);
    list->AddLine(v2(cx, cy), hex[3], c, 1.2f);
    list->AddLine(v2(cx, cy), hex[5], c, 1.2f);
  } else if (icon == "search") {
    list->AddCircle(v2(cx - h * 0.2f, cy - h * 0.2f), h * 0.6f, c, 20, 1.5f);
    list->AddLine(v2(cx + h * 0.25f, cy + h * 0.25f), v2(cx + h, cy + h), c, 1.5f);
  } else if (icon == "sun") {
    list->AddCircle(v2(cx, cy), h * 0.4f, c, 16, 1.5f);
    // The eight rays stand 45 degrees apart and start at 0.65 h, which leaves a gap around the
    // disc of radius 0.4 h.
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * 3.14159265f / 4;
      list->AddLine(v2(cx + std::cos(a) * h * 0.65f, cy + std::sin(a) * h * 0.65f),
                    v2(cx + std::cos(a) * h, cy + std::sin(a) * h), c, 1.5f);
    }
  } else if (icon == "moon") {
    // Both arcs belong to one path. The second runs backwards, from 4.7 to 1.7, so the closed
    // stroke outlines a crescent.
    list->PathArcTo(v2(cx, cy), h * 0.85f, 0.9f, 5.4f, 20);
    list->PathArcTo(v2(cx + h * 0.45f, cy - h * 0.25f), h * 0.6f, 4.7f, 1.7f, 20);
    list->PathStroke(c, ImDrawFlags_Closed, 1.5f);
  } else if (icon == "monitor") {
    list->AddRect(v2(cx - h, cy - h * 0.75f), v2(cx + h, cy + h * 0.45f), c, 1.5f, 0, 1.5f);
    list->AddLine(v2(cx, cy + h * 0.45f), v2(cx, cy + h * 0.8f), c, 1.5f);
    list->AddLine(v2(cx - h * 0.45f, cy + h * 0.8f), v2(cx + h * 0.45f, cy + h * 0.8f), c, 1.5f);
  }
}

Response icon_button(const char *id, std::string_view icon, float box, float size,
                     std::string_view tooltip) {
  return icon_button_selected(id, icon, box, size, tooltip, false);
}

Response icon_button_selected(const char *id, std::string_view icon, float box, float size,
                              std::string_view tooltip, bool selected) {
  const Palette p = theme_palette();
  Rect r;
  const Response resp = take_button(id, v2(box, box), r);
  // Paint order matters: the hover fill goes over the selected fill, and the icon goes on top of
  // both.
  if (selected)
    ImGui::GetWindowDrawList()->AddRectFilled(min_of(r), max_of(r), im_color(p.accent_fill),
                                              paint_radius(p.radius_small));
  if (resp.hovered) {
    ImGui::GetWindowDrawList()->AddRectFilled(min_of(r), max_of(r), im_color(p.hover_bg),
                                              paint_radius(p.radius_small));
    const std::string tip(tr(tooltip));
    ImGui::SetTooltip("%s", tip.c_str());
  }
  paint_icon(icon, r, size, resp.hovered ? p.text : p.icon);
  return resp;
}

} // namespace ui
