/*
 * Draws sliders, a draggable label and an angle dial, each of which edits the caller's number in
 * place and returns what happened. slider_row combines a label, a number field and a track over
 * one value, and angle_row does the same with a dial. Input is handled before painting, so a track
 * shows its new value in the same frame. Only the track keeps memory between frames, for double
 * clicks and leftover wheel movement.
 */
#include "editor_ui/slider.hpp"

#include "editor_ui/common_controls.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

using namespace detail;

namespace {

// Stored per track in the window memory: the last click, to recognise a double click, and the part
// of a wheel movement that hasn't yet made a whole notch.
struct TrackMemory {
  std::optional<LastClick> last_click;
  float wheel_remainder = 0;
};

std::vector<WheelEvent> frame_wheel_events() {
  const ImGuiIO &io = ImGui::GetIO();
  // Returning no event on a still wheel spares the caller an event with zero movement.
  if (io.MouseWheel == 0 && io.MouseWheelH == 0)
    return {};
  return {WheelEvent{io.MouseWheelH, io.MouseWheel, false, io.KeyShift}};
}

void paint_track(ImDrawList *list, const Palette &p, float left, float right, float y, float knob_x,
                 const std::vector<Rgba> *gradient) {
  // These are half heights: a gradient track is 5 pixels high and a plain one 3.
  const float h = gradient ? 2.5f : 1.5f;
  // Blending needs two colours at least. A shorter list gets the plain track, though at the
  // gradient's height.
  if (gradient && gradient->size() >= 2) {
    const std::size_t n = gradient->size();
    const float l = right - left;
    for (std::size_t i = 1; i < n; ++i) {
      // Colours are evenly spaced, with n colours making n - 1 pieces. Three colours over 100
      // pixels give pieces from 0 to 50 and 50 to 100.
      const float x0 = left + l * static_cast<float>(i - 1) / static_cast<float>(n - 1);
      const float x1 = left + l * static_cast<float>(i) / static_cast<float>(n - 1);
      const std::uint32_t c0 = im_color((*gradient)[i - 1]), c1 = im_color((*gradient)[i]);
      // Corners run clockwise from the upper left, so this order blends from left to right only.
      list->AddRectFilledMultiColor(v2(x0, y - h), v2(x1, y + h), c0, c1, c1, c0);
    }
    return;
  }
  list->AddRectFilled(v2(left, y - h), v2(right, y + h), im_color(p.control_border), 2.0f);
  list->AddRectFilled(v2(left, y - h), v2(knob_x, y + h),
                      im_color(p.bevel ? p.accent : p.text_weak), 2.0f);
}

void paint_knob(ImDrawList *list, const Palette &p, float x, float y, bool active) {
  if (p.bevel) {
    // The bevelled style returns early and so has neither the shadow nor the ring that marks an
    // active knob.
    paint_bevel_border({x - 5, y - 8, x + 5, y + 8}, p.surface_bg, false);
    return;
  }
  // A translucent disc one pixel lower serves as the shadow, so it has to be drawn before the
  // knob.
  list->AddCircleFilled(v2(x, y + 1), p.pill ? 6.5f : 7.5f, IM_COL32(0, 0, 0, 90));
  if (p.pill) {
    list->AddCircleFilled(v2(x, y), 6.0f, IM_COL32(236, 236, 236, 255));
    list->AddCircle(v2(x, y), 6.0f, IM_COL32(40, 40, 40, 255), 0, 1.0f);
  } else {
    list->AddCircleFilled(v2(x, y), 7.0f, IM_COL32(255, 255, 255, 255));
  }
  if (active)
    list->AddCircle(v2(x, y), 9.5f, im_color(p.accent_fill), 0, 2.0f);
}

} // namespace

// The pointer position, the double-click reset and the wheel are applied in that order, and each
// may set changed. The knob is placed afterwards from the final value.
Response slider_track(float &value, SliderRange range, const std::vector<Rgba> *gradient,
                      const SliderOptions &options) {
  const Palette p = theme_palette();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  Rect r;
  Response resp = take_button("##slider-track", v2(w, 18), r);
  // The id is that of the last item, so it must be read before another item is added.
  TrackMemory &memory = window_memory().get<TrackMemory>("slider-track", ImGui::GetItemID());
  const float cx = (r.x0 + r.x1) / 2;
  // The track is 14 pixels shorter than the button, 7 at each end, which keeps the round knob
  // inside at both extremes.
  const float left = cx - (w - 14) / 2, right = cx + (w - 14) / 2, l = right - left;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool pointer_known = ImGui::IsMousePosValid(&mouse);
  const bool primary_click = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  // A press counts at once, so the value jumps to the pointer on the first frame and follows it
  // while the button is held.
  if ((ImGui::IsItemActive() || primary_click) && pointer_known) {
    const float v = slider_value_at((mouse.x - left) / l, range, options);
    // Differences as small as float rounding are ignored, so holding the pointer still doesn't
    // report a change on each frame.
    if (std::fabs(v - value) > 1.1920929e-7f) {
      value = v;
      resp.changed = true;
    }
  }
  // Comes after the pointer step because the second press has just moved the value, and the reset
  // must override that.
  if (options.reset && primary_click) {
    const double now = ImGui::GetTime();
    if (pointer_known && is_double_click(memory.last_click, now, mouse.x, mouse.y,
                                         ImGui::GetIO().MouseDoubleClickMaxDist)) {
      // Forgetting the click keeps a third quick press from counting as another double click.
      memory.last_click.reset();
      value = *options.reset;
      resp.changed = true;
    } else if (pointer_known) {
      memory.last_click = LastClick{now, mouse.x, mouse.y};
    } else {
      memory.last_click.reset();
    }
  }
  if (options.wheel) {
    const float n =
        wheel_notches(frame_wheel_events(), memory.wheel_remainder, resp.hovered, 10.0f, 40.0f);
    if (n != 0) {
      // Clamping first means that scrolling past an end leaves the value equal and reports no
      // change.
      const float v = std::clamp(value + options.wheel_step * n, range.min, range.max);
      if (v != value) {
        value = v;
        resp.changed = true;
      }
    }
  }
  const float knob_x = left + slider_display_fraction(value, range, options) * l;
  const float y = (r.y0 + r.y1) / 2;
  ImDrawList *list = ImGui::GetWindowDrawList();
  paint_track(list, p, left, right, y, knob_x, gradient);
  paint_knob(list, p, knob_x, y, resp.hovered || ImGui::IsItemActive());
  return resp;
}

namespace {

// A row's scope (its label is its id) and its translated label in the weak text colour.
void begin_labelled_row(std::string_view label) {
  // The id pushed here stays in force for the whole row, so every caller must end with PopID. The
  // label text is the last item on return, which is what scrub_handle expects.
  ImGui::PushID(label.data(), label.data() + label.size());
  const std::string shown(tr(label));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(theme_palette().text_weak));
  ImGui::TextUnformatted(shown.c_str());
  ImGui::PopStyleColor();
}

} // namespace

// Must be called straight after the label is drawn: it lays an invisible button over the last
// item's rectangle, so dragging the label changes the value.
Response scrub_handle(float &value, SliderRange range) {
  const ImVec2 label_min = ImGui::GetItemRectMin(), label_max = ImGui::GetItemRectMax();
  ImGui::SetCursorScreenPos(label_min);
  ImGui::InvisibleButton("##scrub", ImVec2(std::max(1.0f, label_max.x - label_min.x),
                                           std::max(1.0f, label_max.y - label_min.y)));
  Response resp;
  resp.hovered = ImGui::IsItemHovered();
  if (resp.hovered || ImGui::IsItemActive())
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (ImGui::IsItemActive() && ImGui::GetIO().MouseDelta.x != 0) {
    // A drag of 200 pixels covers the whole range. From 0 to 100 the step is 0.5, so moving 10
    // pixels adds 5.
    const float step = (range.max - range.min) / 200.0f;
    const float next = std::clamp(value + ImGui::GetIO().MouseDelta.x * step, range.min, range.max);
    // At the end of the range the value stays put, so a drag can report dragged without changed.
    resp.changed = next != value;
    resp.dragged = true;
    value = next;
  }
  return resp;
}

Response slider_row(std::string_view label, float &value, SliderRange range,
                    std::string_view suffix, const std::vector<Rgba> *gradient,
                    const SliderOptions &options) {
  begin_labelled_row(label);
  Response field = scrub_handle(value, range);
  // The field is 74 wide, so starting 74 before the content's edge aligns it to the right.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 74));
  field.changed |= number_field("##field", value, range.min, range.max, suffix, 74, 24);
  // Drawn after the label and the field so that it shows an edit made through either in this
  // frame.
  Response track = slider_track(value, range, gradient, options);
  // The row answers with the track's response. The label and field contribute only changed and
  // dragged, so hovering over them isn't reported.
  track.changed |= field.changed;
  track.dragged |= field.dragged;
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopID();
  return track;
}

Response angle_row(std::string_view label, float &angle, SliderRange range) {
  const Palette p = theme_palette();
  begin_labelled_row(label);
  ImGui::SameLine();
  Rect r;
  Response resp = take_button("##dial", v2(42, 42), r);
  const float radius = r.width() / 2 - 2;
  const ImVec2 c((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // When dial_angle gives no angle, the old one is kept.
  if ((ImGui::IsItemActive() || ImGui::IsItemClicked(ImGuiMouseButton_Left)) &&
      ImGui::IsMousePosValid(&mouse))
    if (const auto a = dial_angle(c.x, c.y, mouse.x, mouse.y)) {
      angle = std::clamp(*a, range.min, range.max);
      resp.changed = true;
    }
  ImDrawList *list = ImGui::GetWindowDrawList();
  if (resp.focused) {
    list->AddCircle(c, radius + 2, im_color(p.accent), 0, 1.0f);
    // Right and up count forwards, left and down backwards, so opposite keys pressed together
    // cancel out.
    const int steps = key_presses(ImGuiKey_RightArrow) + key_presses(ImGuiKey_UpArrow) -
                      key_presses(ImGuiKey_LeftArrow) - key_presses(ImGuiKey_DownArrow);
    if (steps != 0) {
      angle = dial_step(angle, steps, range);
      resp.changed = true;
    }
  }
  list->AddCircleFilled(c, radius, im_color(p.field_bg));
  list->AddCircle(c, radius, im_color(p.control_border), 0, 1.0f);
  // Degrees become radians for the needle: 90 turns into about 1.571.
  const float a = angle * 0.017453292f;
  // The sine is subtracted because screen y grows downwards; 90 degrees therefore points up.
  list->AddLine(c, v2(c.x + std::cos(a) * (radius - 4), c.y - std::sin(a) * (radius - 4)),
                im_color(p.accent), 2.0f);
  list->AddCircleFilled(c, 2.0f, im_color(p.text_weak));
  ImGui::SameLine();
  // The field comes after the dial is painted, so a typed angle moves the needle on the next
  // frame.
  resp.changed |= number_field("##angle", angle, range.min, range.max, "\u00b0", 64, 24);
  ImGui::PopID();
  return resp;
}

} // namespace ui
