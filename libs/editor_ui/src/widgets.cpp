/*
 * Draws the editor's themed buttons, tabs, headings, separators and switches on ImGui's window
 * draw list. An interactive widget first lays down an invisible ImGui button through take_button,
 * which yields its screen rectangle and a Response, and then paints over that rectangle according
 * to the state just read. Dialog buttons and tabs also report themselves to the access tree
 * between those two steps, while the button is still ImGui's last item. Labels are translated for
 * display, but ids and access reports use the untranslated text.
 */
#include "editor_ui/widgets.hpp"

#include "editor_ui/access_tree.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

namespace ui {

using namespace detail;

namespace detail {

// The ImGui queries here describe the last submitted item, so they must run straight after
// InvisibleButton. The size is raised to at least 1 because ImGui asserts on a zero-sized
// invisible button. A click is reported when the mouse is released over the item, while pressed
// needs the left button held, so activation by keyboard does not look pressed.
Response take_button(const char *id, ImVec2 size, Rect &out) {
  Response r;
  r.clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  out = to_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  r.hovered = ImGui::IsItemHovered();
  r.pressed = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  r.dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  r.focused = ImGui::IsItemFocused();
  r.double_clicked = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return r;
}

} // namespace detail

// Without a bevelled palette this is just a rounded fill and sunken has no effect. With one, the
// fill is square and gets one-pixel edges, light at the top left and dark at the bottom right, or
// the reverse when sunken.
void paint_bevel_border(Rect rect, Rgba fill, bool sunken) {
  const Palette p = theme_palette();
  ImDrawList *list = ImGui::GetWindowDrawList();
  if (!p.bevel) {
    list->AddRectFilled(min_of(rect), max_of(rect), im_color(fill), paint_radius(p.radius_small));
    return;
  }
  list->AddRectFilled(min_of(rect), max_of(rect), im_color(fill));
  const std::uint32_t light = IM_COL32(255, 255, 255, 255);
  const std::uint32_t dark = IM_COL32(64, 64, 64, 255);
  const std::uint32_t top_left = sunken ? dark : light;
  const std::uint32_t bottom_right = sunken ? light : dark;
  // The half-unit offsets centre each line on a pixel row or column, so it stays one pixel wide.
  // The bottom and right lines come last and therefore own the two corners they share with the top
  // and left lines.
  list->AddLine(v2(rect.x0, rect.y0 + 0.5f), v2(rect.x1, rect.y0 + 0.5f), top_left);
  list->AddLine(v2(rect.x0 + 0.5f, rect.y0), v2(rect.x0 + 0.5f, rect.y1), top_left);
  list->AddLine(v2(rect.x0, rect.y1 - 0.5f), v2(rect.x1, rect.y1 - 0.5f), bottom_right);
  list->AddLine(v2(rect.x1 - 0.5f, rect.y0), v2(rect.x1 - 0.5f, rect.y1), bottom_right);
}

// Paints nothing: it measures the translated text with the same font and size as dialog_button, so
// a caller can lay out a row before drawing it. Change the font in both places or the two sizes
// drift apart.
ButtonSize paint_dialog_button(std::string_view text, float min_width,
                               std::optional<float> height) {
  const LaidText laid = lay_text(tr(text), FontFamily::Medium, 13.0f);
  return dialog_button_size(laid.extent.x, min_width, height, theme_palette().pill);
}

Response dialog_button(std::string_view text, float min_width, std::optional<float> height,
                       Rgba fill, Rgba text_colour, bool primary) {
  const Palette p = theme_palette();
  // Inside ImGui::BeginDisabled the button is greyed: an ordinary fill and faint text.
  if ((ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0) {
    fill = p.field_bg;
    text_colour = p.text_faint;
    primary = false;
  }
  const std::string_view shown = tr(text);
  const LaidText laid = lay_text(shown, FontFamily::Medium, 13.0f);
  const ButtonSize size = dialog_button_size(laid.extent.x, min_width, height, p.pill);
  Rect r;
  // The id comes from the untranslated text, so it survives a language change. Two buttons with
  // the same text in one ImGui id scope would collide; wrap them in PushID.
  const std::string id = std::string(text) + "##dialog-button";
  const Response resp = take_button(id.c_str(), v2(size.width, size.height), r);
  report_last_item(AccessRole::Button, text, resp);
  ImDrawList *list = ImGui::GetWindowDrawList();
  // Half the height turns the ends into full semicircles: a button 30 high gets radius 15.
  const float radius = p.pill ? size.height / 2 : paint_radius(p.radius_small);
  if (resp.focused)
    list->AddRect(v2(r.x0 - 3, r.y0 - 3), v2(r.x1 + 3, r.y1 + 3), im_color(p.accent), radius + 2, 0,
                  2.0f);
  if (p.pill) {
    if (primary) {
      // Pressed is tested before hovered because a pressed button is normally hovered too, and the
      // darker shade has to win.
      const Rgba c = resp.pressed ? shade(fill, 0.8f) : resp.hovered ? shade(fill, 0.9f) : fill;
      list->AddRectFilled(min_of(r), max_of(r), im_color(c), radius);
    } else {
      if (resp.hovered || resp.pressed)
        list->AddRectFilled(min_of(r), max_of(r), im_color(p.hover_bg), radius);
      list->AddRect(v2(r.x0 + 0.75f, r.y0 + 0.75f), v2(r.x1 - 0.75f, r.y1 - 0.75f),
                    im_color(resp.hovered ? p.text : p.text_weak), radius, 0, 1.5f);
    }
  } else {
    // A hovered primary button keeps its own colour, slightly darkened, while an ordinary one
    // switches to the palette's hover colour. Pressing darkens the given fill in both cases.
    Rgba c = fill;
    if (resp.pressed)
      c = shade(fill, 0.85f);
    else if (resp.hovered)
      c = primary ? shade(fill, 0.93f) : p.hover_bg;
    paint_bevel_border(r, c, resp.pressed);
    // A bevel already outlines the button and a primary fill stands out by itself, so just flat
    // ordinary buttons need this outline.
    if (!primary && !p.bevel)
      list->AddRect(v2(r.x0 + 0.5f, r.y0 + 0.5f), v2(r.x1 - 0.5f, r.y1 - 0.5f),
                    im_color(p.control_border), paint_radius(p.radius_small));
  }
  // Flooring puts the text on whole pixels and keeps it sharp: in a button from x 10 to 94, text
  // 31 wide starts at 36 rather than 36.5.
  if (!shown.empty())
    draw_text(list, laid,
              v2(std::floor((r.x0 + r.x1) / 2 - laid.extent.x / 2),
                 std::floor((r.y0 + r.y1) / 2 - laid.extent.y / 2)),
              im_color(text_colour), shown);
  return resp;
}

Response plain_dialog_button(std::string_view text, float min_width) {
  const Palette p = theme_palette();
  return dialog_button(text, min_width, std::nullopt, p.field_bg, p.text, false);
}

Response primary_dialog_button(std::string_view text, float min_width) {
  const Palette p = theme_palette();
  return dialog_button(text, min_width, std::nullopt, p.primary_bg, p.primary_text, true);
}

// The tab is 20 wider than its text, 10 on either side. Selection takes precedence over hover, so
// a selected tab does not change under the mouse. The caller owns the selection and must act on
// the returned click.
Response tab_button(std::string_view text, bool selected) {
  const Palette p = theme_palette();
  const std::string_view shown = tr(text);
  const LaidText laid = lay_text(shown, FontFamily::Medium, 12.5f);
  Rect r;
  const std::string id = std::string(text) + "##tab";
  const Response resp = take_button(id.c_str(), v2(laid.extent.x + 20, 24), r);
  report_last_item(AccessRole::Button, text, resp);
  ImDrawList *list = ImGui::GetWindowDrawList();
  if (selected) {
    paint_bevel_border(r, p.hover_bg, false);
    if (!p.bevel)
      list->AddRect(v2(r.x0 + 0.5f, r.y0 + 0.5f), v2(r.x1 - 0.5f, r.y1 - 0.5f),
                    im_color(p.control_border), paint_radius(p.radius_small));
  } else if (resp.hovered) {
    list->AddRectFilled(min_of(r), max_of(r), im_color(shade(p.hover_bg, 0.6f)),
                        paint_radius(p.radius_small));
  }
  draw_text(list, laid,
            v2(std::floor((r.x0 + r.x1) / 2 - laid.extent.x / 2),
               std::floor((r.y0 + r.y1) / 2 - laid.extent.y / 2)),
            im_color(selected ? p.text : p.text_weak), shown);
  return resp;
}

void section_heading(std::string_view text) {
  const Palette p = theme_palette();
  const std::string_view shown = tr(text);
  ImGui::PushFont(ui_font(FontFamily::Medium, 11.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text_faint));
  // The end pointer is required because a string_view need not be null-terminated.
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

Response themed_separator() {
  const Palette p = theme_palette();
  // The available width can be negative in a very narrow window, hence the clamp to zero.
  const float width = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  ImGui::Dummy(v2(width, 1));
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  const float y = (a.y + b.y) / 2;
  ImGui::GetWindowDrawList()->AddLine(v2(a.x, y), v2(b.x, y), im_color(p.separator), 1.0f);
  Response r;
  r.hovered = ImGui::IsItemHovered();
  return r;
}

// The switch does not flip the state itself: the caller changes it when the Response says clicked.
// That Response covers the 30 by 17 switch but not the label, and the label is ImGui's last item
// on return, so item queries made afterwards describe the text.
Response toggle_switch(bool on, Rgba on_colour, Rgba bevel_off, Rgba flat_off, Rgba label_on,
                       Rgba label_off, bool bevel_look, std::string_view label) {
  Rect r;
  const std::string id = std::string(label) + "##switch";
  Response resp = take_button(id.c_str(), v2(30, 17), r);
  // The knob glides over ImGui's animation time after a change of state.
  ImGuiStorage *storage = ImGui::GetStateStorage();
  // The slide position is stored under a key derived from the switch's id, so this must run before
  // another item is submitted.
  const ImGuiID anim_id = ImGui::GetItemID() + 1;
  // The default is the end position for the current state, so a switch seen for the first time
  // does not animate. At 60 frames a second a step is about 0.2, which completes a slide in
  // roughly five frames.
  float progress = storage->GetFloat(anim_id, on ? 1.0f : 0.0f);
  const float step = ImGui::GetIO().DeltaTime / 0.083f;
  progress = on ? std::min(1.0f, progress + step) : std::max(0.0f, progress - step);
  storage->SetFloat(anim_id, progress);
  ImDrawList *list = ImGui::GetWindowDrawList();
  if (bevel_look)
    paint_bevel_border(r, on ? on_colour : bevel_off, true);
  else
    list->AddRectFilled(min_of(r), max_of(r), im_color(on ? on_colour : flat_off), 9.0f);
  // For a switch starting at x 0 the knob centre runs from 8.5 when off to 21.5 when on, passing
  // 15 halfway.
  const float knob_x = (r.x1 - 8.5f) * progress + (1 - progress) * (r.x0 + 8.5f);
  list->AddCircleFilled(v2(knob_x, (r.y0 + r.y1) / 2), 6.5f, IM_COL32(255, 255, 255, 255));
  ImGui::SameLine();
  const std::string_view shown = tr(label);
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(on ? label_on : label_off));
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  ImGui::PopStyleColor();
  return resp;
}

void paint_checkerboard(Rect rect, float cell) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min_of(rect), max_of(rect), IM_COL32(250, 250, 250, 255));
  for (const Rect &c : checkerboard_dark_cells(rect, cell))
    list->AddRectFilled(min_of(c), max_of(c), IM_COL32(214, 214, 214, 255));
}

} // namespace ui
