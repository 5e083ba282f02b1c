/*
 * Draws the strip along the top of the main viewport: a drag area, an optional workspace switcher,
 * the document title and, with a custom title bar, the caption buttons. title_bar opens the ImGui
 * window and works out the geometry, title_bar_contents fills the middle, and the buttons come
 * last. The free space left by the switcher is known only after it has run, so it is kept in the
 * window memory and used as the drag area in the next pass. Window changes go out through
 * WindowControls, while closing goes through the run_command callback.
 */
#include "editor_ui/title_bar.hpp"

#include "editor_ui/access_tree.hpp"
#include "editor_ui/display_order.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_controls.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace ui {

using namespace detail;

namespace {

// Glyphs are drawn around the centre c and reach 5 units to each side, in lines one unit thick.
void paint_caption_glyph(ImDrawList *list, CaptionButton kind, bool maximized, ImVec2 c,
                         std::uint32_t col) {
  switch (kind) {
  case CaptionButton::Minimize:
    list->AddLine(v2(c.x - 5, c.y), v2(c.x + 5, c.y), col, 1.0f);
    break;
  case CaptionButton::Maximize:
    if (!maximized) {
      list->AddRect(v2(c.x - 5, c.y - 5), v2(c.x + 5, c.y + 5), col, 0, 0, 1.0f);
    } else {
      // The restore glyph is two overlapping windows: a full 8 by 8 square in front, shifted down
      // and left.
      list->AddRect(v2(c.x - 5, c.y - 3), v2(c.x + 3, c.y + 5), col, 0, 0, 1.0f);
      // The back window is an open line of five points that traces just the part the front square
      // leaves visible, so no fill is needed to hide the rest.
      const ImVec2 back[] = {v2(c.x - 3, c.y - 3), v2(c.x - 3, c.y - 5), v2(c.x + 5, c.y - 5),
                             v2(c.x + 5, c.y + 3), v2(c.x + 3, c.y + 3)};
      list->AddPolyline(back, 5, col, 0, 1.0f);
    }
    break;
  case CaptionButton::Close:
    list->AddLine(v2(c.x - 5, c.y - 5), v2(c.x + 5, c.y + 5), col, 1.0f);
    list->AddLine(v2(c.x + 5, c.y - 5), v2(c.x - 5, c.y + 5), col, 1.0f);
    break;
  }
}

void title_bar_contents(const TitleBarInput &in, WindowControls &window, Rect area,
                        float right_caption, const Palette &p) {
  const ImGuiID strip_id = ImGui::GetID("##title-strip");
  FreeSpan *stored = window_memory().find<FreeSpan>("title-free-span", strip_id);
  // Uses the span stored by the previous pass. On the first pass there is none, the rectangle has
  // no width, and the strip cannot be dragged yet.
  const Rect drag = title_drag_rect(stored ? std::optional<FreeSpan>(*stored) : std::nullopt, area);
  if (drag.width() > 0) {
    ImGui::SetCursorScreenPos(min_of(drag));
    ImGui::InvisibleButton("##title-drag", v2(drag.width(), drag.height()));
    // The 2 pixel threshold keeps a plain click, or the clicks of a double-click, from starting a
    // window move.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f))
      window.begin_move();
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
      window.set_maximized(!window.window_is_maximized());
  }
  std::optional<UsedSpan> used;
  if (in.switcher) {
    // Works on a copy, because the input is const and the layout fields are decided here: the
    // switcher gets the whole area and is told to keep clear of the caption buttons.
    WorkspaceSwitcherInput contents = *in.switcher;
    contents.rtl = layout_is_rtl();
    contents.left_reserve = 0;
    contents.right_reserve = right_caption;
    contents.pill = p.pill;
    contents.title = area;
    used = workspace_switcher(contents);
  }
  const FreeSpan span = free_span_after(area, right_caption, used, layout_is_rtl());
  // Must be stored before the early returns below, or the drag area would go stale whenever no
  // title is drawn here.
  window_memory().get<FreeSpan>("title-free-span", strip_id) = span;
  if (!in.custom_title_bar && in.system_title_bar_pref)
    return; // the operating system shows the title
  const std::string title = title_text(in.active_document, in.show_file_name);
  const DisplayText shown = display_order(title, true);
  if (shown.view().empty())
    return;
  const LaidText laid = lay_text(shown.view(), FontFamily::Medium, 13.0f);
  // Placed within this pass's span, not the stored one, so the title follows the switcher at once.
  const TitlePlacement place = place_title(area, span, laid.extent.x, layout_is_rtl());
  const float y = (area.y0 + area.y1) / 2 - laid.extent.y / 2;
  ImDrawList *list = ImGui::GetWindowDrawList();
  if (place.kind == TitlePlacement::Kind::Whole) {
    draw_text(list, laid, v2(place.x, y), im_color(p.text_weak), shown.view());
  } else if (place.kind == TitlePlacement::Kind::Cut) {
    list->PushClipRect(v2(place.x, area.y0), v2(place.x + place.max_width, area.y1), true);
    // RenderTextEllipsis takes neither font nor colour as an argument; it uses the current font
    // and ImGuiCol_Text, so both are pushed around the call.
    ImGui::PushFont(laid.font);
    ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text_weak));
    ImGui::RenderTextEllipsis(list, v2(place.x, y), v2(place.x + place.max_width, area.y1),
                              place.x + place.max_width, place.x + place.max_width,
                              shown.view().data(), shown.view().data() + shown.view().size(),
                              nullptr);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    list->PopClipRect();
  }
}

} // namespace

void title_bar(const TitleBarInput &in, WindowControls &window) {
  const Palette p = theme_palette();
  const float h = title_bar_height(p.pill);
  // Stays zero without a custom title bar, so the contents may then use the full area.
  const float right_caption = in.custom_title_bar ? 3 * kCaptionButtonWidth : 0.0f;
  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, h));
  // These pushes must come before Begin, which reads them when it sets up the window. The three
  // variables and one colour are matched by the pops at the end.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color(p.panel_bg));
  ImGui::Begin("##title-bar", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  const Rect strip{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
                   viewport->Pos.y + h};
  // Insets the contents by 10 on the left. The right side gets the same inset only without caption
  // buttons, since those reach the window edge.
  const Rect area{strip.x0 + 10, strip.y0, strip.x1 - (in.custom_title_bar ? 0.0f : 10.0f),
                  strip.y1};
  title_bar_contents(in, window, area, right_caption, p);
  if (in.custom_title_bar) {
    // Read after the contents, where a double-click may have toggled the state, and read once so
    // that glyph, label and click action agree for all the buttons.
    const bool maximized = window.window_is_maximized();
    std::optional<CaptionButton> clicked;
    ImDrawList *list = ImGui::GetWindowDrawList();
    for (const CaptionSlot &slot : layout_caption_buttons(
             {CaptionButton::Minimize, CaptionButton::Maximize, CaptionButton::Close},
             strip.x1 - 138)) {
      const Rect b{slot.x0, strip.y0, slot.x1, strip.y1 - 1};
      ImGui::SetCursorScreenPos(min_of(b));
      // The buttons share the label "##caption", so the kind is pushed to give each its own ID.
      ImGui::PushID(static_cast<int>(slot.kind));
      const bool pressed = ImGui::InvisibleButton("##caption", v2(b.width(), b.height()));
      const bool hovered = ImGui::IsItemHovered();
      const bool held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
      // Has to follow the button directly, before another item becomes ImGui's last item.
      report_last_item(AccessRole::Button, tr(caption_label(slot.kind, maximized)),
                       {.hovered = hovered, .clicked = pressed});
      ImGui::PopID();
      if (const auto fill = caption_background(slot.kind, hovered, held, p))
        list->AddRectFilled(min_of(b), max_of(b), im_color(*fill));
      const bool close_hot = slot.kind == CaptionButton::Close && hovered;
      paint_caption_glyph(list, slot.kind, maximized, v2(slot.centre_x, (b.y0 + b.y1) / 2),
                          im_color(close_hot ? p.close_hover_glyph : p.icon));
      if (hovered)
        ImGui::SetTooltip("%s", std::string(tr(caption_label(slot.kind, maximized))).c_str());
      if (pressed)
        clicked = slot.kind;
    }
    // Acted on after the loop, so the window state does not change while the buttons are still
    // being drawn. An empty clicked equals none of the kinds.
    if (clicked == CaptionButton::Minimize)
      window.set_minimized();
    else if (clicked == CaptionButton::Maximize)
      window.set_maximized(!maximized);
    else if (clicked == CaptionButton::Close && in.run_command)
      in.run_command("file.exit", "{}");
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

// Runs its effects once per mark: resetting the mark makes later calls return early until a new
// one is set.
void finish_system_resize(std::optional<ResizeMark> &mark, int current_pass, bool pointer_moved,
                          WindowControls &window) {
  if (!resize_finished(mark, current_pass, pointer_moved))
    return;
  mark.reset();
  window.set_default_cursor();
  window.request_repaint();
}

} // namespace ui
