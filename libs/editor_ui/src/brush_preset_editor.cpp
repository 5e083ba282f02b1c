/*
 * Draws a dialog body for naming a brush preset: a preview of the tip, the name field, three
 * options and the OK and Cancel buttons. The JSON form holds the edited values; the fields write
 * changes into it first, then the name check reads it to show an error and to enable OK within the
 * same frame. The result is touched only when a button is clicked. previewed_brush picks the shape
 * to preview from the form or from a current brush record.
 */
#include "editor_ui/brush_preset_editor.hpp"

#include "editor_ui/common_controls.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/text_field.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <base/ascii.hpp>
#include <imgui.h>
#include <nlohmann/json.hpp>
#include <settings/brush_settings.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

using namespace detail;

namespace {

// The name without white space (any Unicode white space) at either end.
std::string_view trimmed_name(std::string_view name) {
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t start = 0;
  // U8_NEXT steps over one code point and gives a negative value for malformed UTF-8, which ends
  // the trimming and keeps those bytes. `start` moves only past confirmed white space, so it stays
  // on a character boundary.
  while (start < length) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c))
      break;
    start = next;
  }
  std::int32_t end = length;
  // A name of white space alone leaves start equal to length, so this loop is skipped and the
  // result is empty.
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c))
      break;
    end = previous;
  }
  return name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// A missing key, a value that is not a number or a record that is no object gives the fallback.
double number_or(const nlohmann::json &record, const char *key, double fallback) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : fallback;
}

BrushPreviewShape shape_of(const nlohmann::json &record) {
  BrushPreviewShape shape;
  shape.size = number_or(record, "size", shape.size);
  shape.hardness = number_or(record, "hardness", shape.hardness);
  shape.angle = number_or(record, "angle", shape.angle);
  shape.roundness = number_or(record, "roundness", shape.roundness);
  return shape;
}

// A round tip as soft rings: the core to `hardness` of the radius is solid, the rest fades out.
void paint_tip(ImDrawList *list, ImVec2 centre, float radius, const BrushPreviewShape &brush,
               Rgba colour) {
  // The lower bound keeps a very flat tip from collapsing into a line.
  const float roundness = std::clamp(static_cast<float>(brush.roundness), 0.01f, 1.0f);
  const float angle = static_cast<float>(brush.angle) * std::numbers::pi_v<float> / 180;
  const float hardness = std::clamp(static_cast<float>(brush.hardness), 0.0f, 1.0f);
  constexpr int kRings = 12, kSegments = 48;
  ImVec2 points[kSegments];
  // The discs lie on top of each other, so opacity builds up towards the centre.
  for (int ring = 0; ring < kRings; ++ring) {
    const float t = 1.0f - static_cast<float>(ring) / kRings; // outermost first
    const float r = radius * t;
    // With hardness 0.5, ring 3 has t = 0.75 and fades to 0.25 / 0.5 = 0.5, giving alpha 21; rings
    // inside the core get 43. The 1e-3 floor keeps the divisor from vanishing near full hardness.
    const float fade = t <= hardness ? 1.0f : (1.0f - t) / std::max(1e-3f, 1.0f - hardness);
    Rgba c = colour;
    // Replaces the alpha of the colour passed in, so only its red, green and blue matter.
    c.a = static_cast<std::uint8_t>(std::lround(255 * std::clamp(fade, 0.0f, 1.0f) / kRings * 2));
    for (int k = 0; k < kSegments; ++k) {
      const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kSegments;
      // Roundness flattens the circle before the rotation, so the angle turns the finished
      // ellipse. Screen y grows downwards, hence the minus signs below: positive angles turn
      // counter-clockwise.
      const float x = std::cos(a) * r, y = std::sin(a) * r * roundness;
      points[k] = ImVec2(centre.x + x * std::cos(angle) - y * std::sin(angle),
                         centre.y - x * std::sin(angle) - y * std::cos(angle));
    }
    list->AddConvexPolyFilled(points, kSegments, im_color(c));
  }
}

void preview_box(const BrushPreviewShape &brush) {
  const Palette p = theme_palette();
  ImGui::Dummy(ImVec2(96, 96));
  const Rect box = to_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min_of(box), max_of(box), im_color(p.field_bg), paint_radius(p.radius_small));
  const float cx = (box.x0 + box.x1) / 2;
  // The side is at most 66, so the tip spans 8 to 74 points from the top of the box and leaves the
  // strip below free for the size.
  paint_tip(list, ImVec2(cx, box.y0 + 41), brush_preview_side(brush.size) / 2, brush, p.text);
  const std::string size = std::to_string(static_cast<long long>(std::round(brush.size)));
  const LaidText laid = lay_text(size, FontFamily::Proportional, 11.0f);
  draw_text(list, laid, v2(cx - laid.extent.x / 2, box.y1 - 5 - laid.extent.y),
            im_color(p.text_weak), size);
}

// The form is written only on a change, so a missing key shows as unticked without being added.
void bound_box(nlohmann::json &form, const char *key, std::string_view label, bool enabled) {
  bool value = form_bool(form, key, false);
  if (checkbox(label, value, enabled))
    form[key] = value;
}

void name_row(nlohmann::json &form, std::uint64_t dialog_id) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(std::string(tr("Name:")).c_str());
  ImGui::SameLine();
  // The flag is kept per dialog id, so the name is focused and selected once, in the dialog's
  // first frame, and later frames leave the user's focus alone. The request has to precede the
  // field, because the next styled text field drawn takes it.
  bool &focused =
      window_memory().get<bool>("new-preset-name-focused", static_cast<unsigned>(dialog_id));
  if (!focused) {
    focus_next_text_field_selected();
    focused = true;
  }
  std::string name = form_text(form, "name", "");
  if (styled_text_field("new-preset-name", name, "", 220, false, std::nullopt).changed)
    form["name"] = name;
}

void fields(nlohmann::json &form, const std::vector<std::string> &existing,
            std::uint64_t dialog_id) {
  name_row(form, dialog_id);
  ImGui::Dummy(ImVec2(0, 6));
  bound_box(form, "captureSize", "Capture Brush Size in Preset", true);
  bound_box(form, "toolSettings", "Include Tool Settings", true);
  ImGui::Dummy(ImVec2(20, 0));
  ImGui::SameLine();
  // Unticking the tool settings greys "Include Color" but keeps its stored value.
  bound_box(form, "color", "Include Color", form_bool(form, "toolSettings", false));
  const auto error = brush_preset_name_error(form, existing);
  // A blank name disables OK but shows no message, so an untouched dialog does not open with an
  // error.
  if (error && !trimmed_name(form_text(form, "name", "")).empty()) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, im_color(theme_palette().text_weak));
    ImGui::TextUnformatted(error->c_str());
    ImGui::PopStyleColor();
  }
}

void buttons(const nlohmann::json &form, const std::vector<std::string> &existing,
             DialogResult &result) {
  const bool valid = !brush_preset_name_error(form, existing);
  ImGui::BeginDisabled(!valid);
  if (primary_dialog_button("OK", 84).clicked && valid)
    result = DialogResult::Confirmed;
  // Cancel is drawn after the disabled block ends, so it works with an invalid name too.
  ImGui::EndDisabled();
  ImGui::SameLine(0, 4);
  if (plain_dialog_button("Cancel", 84).clicked)
    result = DialogResult::Dismissed;
}

} // namespace

float brush_preview_side(double size_px) noexcept {
  // Sizes from 12 to 40 pixels scale linearly and others are clamped: 10 gives 0.3 * 66 = 19.8, 20
  // gives 33, and 40 or more gives 66.
  return static_cast<float>(std::clamp(size_px / 40, 0.3, 1.0) * 66);
}

// The form's brush comes first, then `current`, then the default shape. A record that fails to
// deserialize counts as absent, so a bad form brush falls through to `current`.
BrushPreviewShape previewed_brush(const nlohmann::json &form, const nlohmann::json *current) {
  if (const auto it = form.find("brush"); it != form.end())
    if (const auto read = settings::deserialize_brush_settings(*it))
      return shape_of(*read);
  if (current)
    if (const auto read = settings::deserialize_brush_settings(*current))
      return shape_of(*read);
  return {};
}

std::optional<std::string> brush_preset_name_error(const nlohmann::json &form,
                                                   const std::vector<std::string> &existing) {
  // Must stay a named string, because the trimmed name is a view into it.
  const std::string text = form_text(form, "name", "");
  const std::string_view name = trimmed_name(text);
  if (name.empty())
    return std::string(tr("Enter a name for the brush preset"));
  // Only the new name is trimmed; stored names are compared as they are, ignoring ASCII case. "
  // ink " therefore clashes with "Ink".
  for (const std::string &taken : existing)
    if (base::ascii_iequals(taken, name))
      return std::string(tr("A brush preset with this name already exists"));
  return std::nullopt;
}

void brush_preset_editor(nlohmann::json &form, const BrushPreviewShape &brush,
                         const std::vector<std::string> &existing, DialogResult &result,
                         std::uint64_t dialog_id) {
  preview_box(brush);
  ImGui::Dummy(ImVec2(0, 14));
  fields(form, existing, dialog_id);
  ImGui::Dummy(ImVec2(0, 14));
  buttons(form, existing, result);
}

} // namespace ui
