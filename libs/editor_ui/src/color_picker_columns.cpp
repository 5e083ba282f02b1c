/*
 * Draws a colour picker with Dear ImGui: a field and slider for picking by eye, old and new
 * swatches, dialog buttons, number fields, a hexadecimal field and a screen picking button. The
 * widgets share one JSON form. They read the colour from it and write a changed colour back
 * through color_picker_form_state, while the mode, the web option and the swatch request are set
 * in the form directly. The left column runs before the right one, so swatches and numbers already
 * show a colour picked on the left in the same frame.
 */
#include "editor_ui/color_picker_columns.hpp"

#include "editor_ui/color_picker_model.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/text_field.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

using namespace detail;

namespace {

constexpr float kField = 200, kSliderWidth = 18;
constexpr int kCells = 25; // the field and slider are painted as cells of this many per side

// Clamps before scaling and rounds to the nearest step, so 0.5 becomes 128 and a value above 1
// cannot spill into a neighbouring channel of the packed colour.
std::uint32_t colour_of(const PickerRgb &rgb) {
  const auto c = [](float x) {
    return static_cast<int>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255));
  };
  return IM_COL32(c(rgb[0]), c(rgb[1]), c(rgb[2]), 255);
}

PickerRgb web_snapped(const PickerRgb &rgb) { return nearest_web_color(rgb).value_or(rgb); }

// Paints f(u, v) over the rectangle: smooth corners per cell, or flat web cells.
template <class F> void paint_mesh(Rect r, int columns, int rows, bool flat, F f) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  const float cw = r.width() / static_cast<float>(columns);
  const float ch = r.height() / static_cast<float>(rows);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const float u0 = static_cast<float>(i) / static_cast<float>(columns);
      const float u1 = static_cast<float>(i + 1) / static_cast<float>(columns);
      const float v0 = static_cast<float>(j) / static_cast<float>(rows);
      const float v1 = static_cast<float>(j + 1) / static_cast<float>(rows);
      const ImVec2 a(r.x0 + cw * static_cast<float>(i), r.y0 + ch * static_cast<float>(j));
      const ImVec2 b(a.x + cw, a.y + ch);
      if (flat) {
        // A flat cell takes its colour from its centre and snaps it, so no blending produces
        // colours outside the web set.
        list->AddRectFilled(a, b, colour_of(web_snapped(f((u0 + u1) / 2, (v0 + v1) / 2))));
      } else {
        // ImGui wants the corners clockwise from the upper left, so the lower right comes before
        // the lower left.
        list->AddRectFilledMultiColor(a, b, colour_of(f(u0, v0)), colour_of(f(u1, v0)),
                                      colour_of(f(u1, v1)), colour_of(f(u0, v1)));
      }
    }
}

bool form_web_only(const nlohmann::json &form) {
  const auto it = form.find("__webOnly");
  return it != form.end() && it->is_boolean() && it->get<bool>();
}

// The pointer's place in the rectangle while it is pressed or dragged there, clamped to 0..1.
std::optional<ImVec2> pressed_at(const char *id, Rect &r, ImVec2 size) {
  const Response resp = take_button(id, size, r);
  if (!(resp.pressed || resp.dragged || resp.clicked))
    return std::nullopt;
  const ImVec2 m = ImGui::GetIO().MousePos;
  // A drag that leaves the rectangle stays at its edge: 250 pixels into a field 200 wide gives 1,
  // not 1.25.
  return ImVec2(std::clamp((m.x - r.x0) / r.width(), 0.0f, 1.0f),
                std::clamp((m.y - r.y0) / r.height(), 0.0f, 1.0f));
}

void field_and_slider(nlohmann::json &form) {
  const Palette p = theme_palette();
  const std::string mode = picker_mode(form);
  const bool flat = form_web_only(form);
  const ColorPickerValues values = read_color_picker_form(form);
  // Mode, values and marker are read before input is handled. A pick changes the form at once, but
  // this function paints with the earlier values, so field and slider follow one frame later.
  const MarkerPosition marker = field_marker_position(mode, values);
  Rect field;
  if (const auto at = pressed_at("##picker-field", field, v2(kField, kField))) {
    // marker.t is the component the slider holds; a pick in the field keeps it and sets the other
    // two.
    const auto [rgb, origin] = field_pick(mode, marker.t, at->x, at->y);
    color_picker_form_state(form, rgb, origin);
  }
  paint_mesh(field, kCells, kCells, flat,
             [&](float u, float v) { return field_color_at(mode, marker.t, u, v); });
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRect(min_of(field), max_of(field), im_color(p.separator));
  // White is hard to see on bright, pale colours, so the ring turns black above brightness 0.6 and
  // below saturation 0.4.
  const bool dark_marker = values.hsv[2] > 0.6f && values.hsv[1] < 0.4f;
  list->AddCircle(v2(field.x0 + marker.x * field.width(), field.y0 + marker.y * field.height()), 5,
                  dark_marker ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255), 20, 1.5f);
  ImGui::SameLine(0, 6);
  Rect slider;
  if (const auto at = pressed_at("##picker-slider", slider, v2(kSliderWidth, kField))) {
    // The slider has its maximum at the top while y grows downwards: a press a quarter of the way
    // down gives 0.75, which is 270 degrees in hue mode.
    const auto [rgb, origin] = slider_pick(mode, 1 - at->y, values);
    color_picker_form_state(form, rgb, origin);
  }
  paint_mesh(slider, 1, kCells, flat,
             [&](float, float v) { return slider_color_at(mode, 1 - v, values); });
  const float y = slider.y0 + (1 - marker.t) * slider.height();
  list->AddTriangleFilled(v2(slider.x0 - 1, y), v2(slider.x0 - 7, y - 4), v2(slider.x0 - 7, y + 4),
                          im_color(p.text));
  list->AddTriangleFilled(v2(slider.x1 + 1, y), v2(slider.x1 + 7, y - 4), v2(slider.x1 + 7, y + 4),
                          im_color(p.text));
}

// Draws the block at absolute positions inside one reserved area. The lower swatch shows __orig;
// if that is absent, not a string or not a valid hexadecimal colour, it shows the present colour.
void swatch_block(nlohmann::json &form) {
  const Palette p = theme_palette();
  const ColorPickerValues values = read_color_picker_form(form);
  const auto orig = form.find("__orig");
  const PickerRgb current =
      orig != form.end() && orig->is_string()
          ? parse_hex_color(orig->get_ref<const std::string &>()).value_or(values.rgb)
          : values.rgb;
  ImGui::Dummy(ImVec2(80, 92));
  const ImVec2 at = ImGui::GetItemRectMin();
  // Saved because the buttons below move the cursor; it is restored at the end so that layout
  // resumes from the reserved area.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImDrawList *list = ImGui::GetWindowDrawList();
  const float x = at.x, y = at.y;
  const LaidText fresh = lay_text(tr("new"), FontFamily::Proportional, 11.0f);
  draw_text(list, fresh, v2(x + 28 - fresh.extent.x / 2, y + 13 - fresh.extent.y),
            im_color(p.text_weak), tr("new"));
  const LaidText old = lay_text(tr("current"), FontFamily::Proportional, 11.0f);
  draw_text(list, old, v2(x + 28 - old.extent.x / 2, y + 83), im_color(p.text_weak), tr("current"));
  list->AddRectFilled(v2(x, y + 16), v2(x + 56, y + 48), colour_of(values.rgb));
  list->AddRectFilled(v2(x, y + 48), v2(x + 56, y + 80), colour_of(current));
  list->AddRect(v2(x, y + 16), v2(x + 56, y + 80), im_color(p.separator));
  ImGui::SetCursorScreenPos(v2(x, y + 48));
  if (ImGui::InvisibleButton("##picker-restore", ImVec2(56, 32)))
    color_picker_form_state(form, current, std::monostate{});
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", std::string(tr("Click to restore the current colour")).c_str());
  // The gamut warning above the web warning, each with its suggested colour under the icon.
  const float x0 = x + 64;
  // An empty suggestion means no warning. dy is the row's offset and also selects the icon and the
  // ID, so the two values must differ and the gamut row must keep 0.
  const struct {
    std::optional<PickerRgb> suggestion;
    float dy;
    std::string_view tip;
  } warnings[] = {
      {nearest_printable_color(values.rgb), 0,
       "Out of gamut for printing: click for the nearest printable colour"},
      {nearest_web_color(values.rgb), 34, "Not a web colour: click for the nearest web colour"},
  };
  for (const auto &w : warnings) {
    if (!w.suggestion)
      continue;
    const float ty = y + 18 + w.dy;
    paint_icon(w.dy == 0 ? "triangle-alert" : "cube", {x0, ty, x0 + 13, ty + 13}, 13, p.text);
    list->AddRectFilled(v2(x0 + 1.5f, ty + 16), v2(x0 + 11.5f, ty + 26), colour_of(*w.suggestion));
    list->AddRect(v2(x0 + 1.5f, ty + 16), v2(x0 + 11.5f, ty + 26), im_color(p.text_weak));
    ImGui::SetCursorScreenPos(v2(x0, ty));
    // Both rows use the same button label, so without this ID the two would clash.
    ImGui::PushID(static_cast<int>(w.dy));
    if (ImGui::InvisibleButton("##picker-warning", ImVec2(13, 26)))
      color_picker_form_state(form, *w.suggestion, std::monostate{});
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(tr(w.tip)).c_str());
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(after);
}

// Gives the three buttons one common width, the largest of theirs and at least 96. Adding a swatch
// only sets a flag in the form and leaves result alone, whereas the other two set result.
void button_column(nlohmann::json &form, DialogResult &result) {
  float w = 96;
  for (const std::string_view label : {"OK", "Cancel", "Add to Swatches"})
    w = std::max(w, paint_dialog_button(label, 0, std::nullopt).width);
  ImGui::BeginGroup();
  if (primary_dialog_button("OK", w).clicked)
    result = DialogResult::Confirmed;
  ImGui::Dummy(ImVec2(0, 4));
  if (plain_dialog_button("Cancel", w).clicked)
    result = DialogResult::Dismissed;
  ImGui::Dummy(ImVec2(0, 4));
  if (plain_dialog_button("Add to Swatches", w).clicked)
    form["__addSwatch"] = true;
  ImGui::EndGroup();
}

// The mode choice and the colour as hexadecimal text.
void value_row(nlohmann::json &form) {
  // First the key used by the model, then the label shown. Brightness and blue both show B, so
  // only the key tells them apart.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kModes = {
      {{"h", "H"},
       {"s", "S"},
       {"v", "B"},
       {"r", "R"},
       {"g", "G"},
       {"b", "B"},
       {"lab_l", "L"},
       {"lab_a", "a"},
       {"lab_b", "b"}}};
  const std::string mode = picker_mode(form);
  const ColorPickerValues values = read_color_picker_form(form);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    const std::string_view key = kModes[i].first;
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::RadioButton(std::string(kModes[i].second).c_str(), mode == key))
      form["__mode"] = std::string(key);
    ImGui::SameLine();
    // The rounded number is for display; the colour is written only when the field reports an
    // edit, so showing 33.4 as 33 does not alter it.
    float shown = std::round(component_value(key, values));
    const ComponentRange range = component_range(key);
    if (number_field("##component", shown, range.min, range.max, "", 36, 22)) {
      const auto [rgb, origin] = with_component(key, shown, values);
      color_picker_form_state(form, rgb, origin);
    }
    ImGui::PopID();
    if (i % 3 != 2)
      ImGui::SameLine(0, 10);
  }
  ImGui::PopStyleVar();
  // Reads the form again because a number field may just have changed the colour; substr drops the
  // leading #.
  std::string hex = hex_color_text(read_color_picker_form(form).rgb).substr(1);
  ImGui::TextUnformatted("#");
  ImGui::SameLine();
  // Text that is not six hexadecimal digits does not parse, so the form keeps its colour while the
  // user is still typing.
  if (styled_text_field("picker-hex", hex, "", 64, true, 6).changed)
    if (const auto rgb = parse_hex_color("#" + hex))
      color_picker_form_state(form, *rgb, std::monostate{});
}

// Hands a delivered colour to the form first, so that this frame already shows it.
void screen_pick_button(nlohmann::json &form, const ScreenColorPick &pick,
                        std::uint64_t requester) {
  if (pick.take)
    if (const auto picked = pick.take(requester))
      color_picker_form_state(form, *picked, std::monostate{});
  // Without a start callable the button is disabled; without a busy callable the picker counts as
  // free.
  const bool enabled = pick.start && !(pick.busy && pick.busy());
  ImGui::BeginDisabled(!enabled);
  const bool clicked = plain_dialog_button("Pick screen color", 0).clicked;
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(tr("Sample a pixel anywhere on the screen")).c_str());
  if (clicked && enabled)
    pick.start(requester);
}

} // namespace

void color_picker_left_column(nlohmann::json &form, const ScreenColorPick &pick,
                              std::uint64_t requester) {
  ImGui::BeginGroup();
  field_and_slider(form);
  ImGui::Dummy(ImVec2(0, 8));
  bool web_only = form_web_only(form);
  if (checkbox("Only Web Colors", web_only)) {
    form["__webOnly"] = web_only;
    // Turning the option on snaps the colour at once; either way the kept values go.
    color_picker_form_state(form, read_color_picker_form(form).rgb, std::monostate{});
  }
  ImGui::Dummy(ImVec2(0, 4));
  screen_pick_button(form, pick, requester);
  ImGui::EndGroup();
}

void color_picker_right_column(nlohmann::json &form, DialogResult &result) {
  ImGui::BeginGroup();
  swatch_block(form);
  ImGui::SameLine();
  button_column(form, result);
  ImGui::Dummy(ImVec2(0, 4));
  value_row(form);
  ImGui::EndGroup();
}

void color_picker_columns(nlohmann::json &form, DialogResult &result, const ScreenColorPick &pick,
                          std::uint64_t requester) {
  // Both columns are groups, so SameLine sets the right one beside the whole left one.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 4));
  color_picker_left_column(form, pick, requester);
  ImGui::SameLine(0, 12);
  color_picker_right_column(form, result);
  ImGui::PopStyleVar();
}

} // namespace ui
