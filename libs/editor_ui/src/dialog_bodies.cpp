/*
 * Draws the contents of the editor's dialogs with Dear ImGui, one call per frame. The JSON form
 * carries the values from frame to frame: a body reads them with a fallback, hands local copies to
 * the widgets and puts edits back into the form. Fill and Stroke share the blending section, while
 * the export dialog delegates its two columns to callbacks supplied by the environment. Bodies
 * that return a DialogResult start from Undecided, which leaves the dialog open. Pushed styles,
 * IDs and groups are closed before a body returns, since ImGui keeps them on stacks shared with
 * whatever is drawn next.
 */
#include "editor_ui/dialog_bodies.hpp"

#include "editor_ui/color_picker_columns.hpp"
#include "editor_ui/combo.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/fill_stroke_rows.hpp"
#include "editor_ui/slider.hpp"
#include "editor_ui/text_field.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <color/blend_mode.hpp>
#include <color/blend_mode_names.hpp>
#include <doc/label_color.hpp>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace ui {

using namespace detail;

namespace {

// Changes only the vertical gap and leaves one entry on the style stack, so the caller must match
// it with a single PopStyleVar.
void item_spacing_y(float y) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, y));
}

// The form is written only when the checkbox reports a change. Until then an absent key stays
// absent and the fallback is merely what is shown.
void bound_checkbox(nlohmann::json &form, std::string_view key, bool fallback,
                    std::string_view label, bool enabled = true) {
  bool value = form_bool(form, key, fallback);
  if (checkbox(label, value, enabled))
    form[std::string(key)] = value;
}

std::vector<ChoiceItem> mode_items() {
  std::vector<ChoiceItem> items;
  for (const auto &[value, label] : layer_blend_mode_choices())
    items.push_back({value, label});
  return items;
}

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Each pair holds the stored name first and the display name second; PassThrough is left
// out and cannot be picked here.
const std::vector<std::pair<std::string, std::string>> &layer_blend_mode_choices() {
  static const std::vector<std::pair<std::string, std::string>> choices = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (int m = 0; m < color::kBlendModeCount; ++m) {
      const auto mode = static_cast<color::BlendMode>(m);
      if (mode != color::BlendMode::PassThrough)
        out.emplace_back(color::blend_mode_name(mode), color::blend_mode_display_name(mode));
    }
    return out;
  }();
  return choices;
}

void blending_section(nlohmann::json &form, std::string_view salt) {
  // The salt gives each caller its own ID scope, so "blend-mode" and "opacity" in Fill do not
  // share widget state with those in Stroke. Passing begin and end pointers means the view need
  // not be null-terminated.
  ImGui::PushID(salt.data(), salt.data() + salt.size());
  ImGui::Dummy(ImVec2(0, 4));
  section_heading("Blending");
  themed_separator();
  small_caption("Mode:");
  std::string mode = form_text(form, "mode", "Normal");
  static const std::vector<ChoiceItem> items = mode_items();
  if (!combo_choice("blend-mode", mode, items, 170, true).changes.empty())
    form["mode"] = mode;
  small_caption("Opacity:");
  float opacity = static_cast<float>(form_number(form, "opacity", 100));
  // A non-finite edit yields no value and leaves the stored opacity alone; a finite one is held to
  // 0 to 100, so 150 would be stored as 100.
  if (number_field("opacity", opacity, 0, 100, "%", 64, 24))
    if (const auto v = clamped_to_store(opacity, 0, 100))
      form["opacity"] = *v;
  small_caption("");
  bound_checkbox(form, "preserveTransparency", false, "Preserve Transparency");
  ImGui::PopID();
}

// Works on two places at once: the menu choice goes through the color reference, while the form is
// passed on for the picker to fill.
void guide_color_menu(std::string &color, nlohmann::json &form) {
  static const std::vector<ChoiceItem> kColors = {{"cyan", "Cyan"},
                                                  {"green", "Green"},
                                                  {"black", "Black"},
                                                  {"custom", "Custom\u2026"},
                                                  {"yellow", "Yellow"},
                                                  {"magenta", "Magenta"},
                                                  {"lightRed", "Light Red"},
                                                  {"lightBlue", "Light Blue"},
                                                  {"lightGray", "Light Gray"},
                                                  {"mediumBlue", "Medium Blue"}};
  // The outcome carries a list of changes, so the loop below looks for "custom" among all of them
  // instead of testing only the final value.
  const ComboOutcome<std::string> picked =
      combo_choice("new-guide-color", color, kColors, 140, false);
  // Choosing Custom… asks for the colour; the picker writes it into "customColor".
  for (const std::string &choice : picked.changes)
    if (choice == "custom")
      open_color_picker(form, "customColor", "Color Picker (Guide Color)");
}

// Copies three fields out of the form, lets the widgets edit the copy and writes it back on each
// call, changed or not. After one frame the form therefore holds all three keys, including a cyan
// that replaced an unknown color. Other keys, such as the picker's "customColor", are untouched by
// the write-back.
void new_guide_dialog(nlohmann::json &form) {
  NewGuideForm fields = read_new_guide_form(form);
  const Palette p = theme_palette();
  if (const auto it = form.find("__error"); it != form.end() && it->is_string()) {
    ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.error));
    // The message is passed as an argument to "%s", so a percent sign in it is printed and not
    // taken as a format directive.
    ImGui::TextWrapped("%s", std::string(tr(it->get_ref<const std::string &>())).c_str());
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 4));
  }
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4)); // 12 between columns, 8 rows
  // EndTable may be called only when BeginTable returned true, whereas the cell padding was pushed
  // before the test and must be popped either way.
  if (ImGui::BeginTable("new-guide-grid", 2)) {
    ImGui::TableSetupColumn("labels", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("controls", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(std::string(tr("Orientation")).c_str());
    ImGui::TableSetColumnIndex(1);
    // The first pair spells out its type because the loop cannot deduce one from the bare braces
    // of the second.
    for (const auto &[key, label] :
         {std::pair<std::string_view, std::string_view>{"horizontal", "Horizontal"},
          {"vertical", "Vertical"}}) {
      if (ImGui::RadioButton(std::string(tr(label)).c_str(), fields.orientation == key))
        fields.orientation = key;
      ImGui::SameLine();
    }
    // Ends the line that the SameLine after the last radio button left open.
    ImGui::NewLine();
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(std::string(tr("Position")).c_str());
    ImGui::TableSetColumnIndex(1);
    styled_text_field("new-guide-position", fields.position, "", 120, false, std::nullopt);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(std::string(tr("Color")).c_str());
    ImGui::TableSetColumnIndex(1);
    guide_color_menu(fields.color, form);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  write_new_guide_form(form, fields);
}

void fill_dialog(nlohmann::json &form, const std::vector<PatternChoice> &patterns) {
  item_spacing_y(6);
  // Read before the contents row is drawn, so the extra row below follows the choice as it stood
  // at the start of the frame. A change made in that row takes effect here on the next frame.
  const std::string contents = form_text(form, "contents", "foreground");
  fill_contents_row(form);
  if (contents == "pattern")
    custom_pattern_row(form, patterns);
  else if (contents == "color")
    fill_color_row(form);
  else if (contents == "contentAware")
    color_adaptation_row(form);
  blending_section(form, "fill");
  ImGui::PopStyleVar();
}

void pattern_fill_dialog(nlohmann::json &form, const std::vector<PatternChoice> &patterns) {
  item_spacing_y(6);
  pattern_picker_row(form, patterns);
  float angle = static_cast<float>(form_number(form, "angle", 0));
  // Angles are clamped, not wrapped: 270 would be stored as 180, not as -90.
  if (angle_row("Angle:", angle, {-180, 180}).changed)
    if (const auto v = clamped_to_store(angle, -180, 180))
      form["angle"] = *v;
  percent_scale_row(form);
  bound_checkbox(form, "link", true, "Link with Layer");
  ImGui::PopStyleVar();
}

void stroke_dialog(nlohmann::json &form) {
  item_spacing_y(6);
  section_heading("Stroke");
  themed_separator();
  stroke_width_row(form);
  stroke_color_row(form);
  ImGui::Dummy(ImVec2(0, 4));
  section_heading("Location");
  themed_separator();
  stroke_location_row(form);
  blending_section(form, "stroke");
  ImGui::PopStyleVar();
}

void insert_stop_dialog(nlohmann::json &form) {
  // Must run before the typed reads below. It guarantees a string "message" and a boolean
  // "allowContinue"; without it get would throw on a missing or mistyped member.
  normalise_insert_stop_form(form);
  ImGui::TextUnformatted(std::string(tr("Message:")).c_str());
  std::string message = form["message"].get<std::string>();
  // Holds 4095 bytes and the terminator. The form's own text is replaced only when the input box
  // reports an edit.
  char buffer[4096];
  std::snprintf(buffer, sizeof buffer, "%s", message.c_str());
  if (ImGui::InputTextMultiline("##insert-stop-message", buffer, sizeof buffer,
                                ImVec2(320, ImGui::GetTextLineHeight() * 4 + 8)))
    form["message"] = std::string(buffer);
  ImGui::Dummy(ImVec2(0, 6));
  bool allow = form["allowContinue"].get<bool>();
  checkbox("Allow Continue", allow);
  form["allowContinue"] = allow;
}

void reset_all_tools_prompt() {
  ImGui::TextUnformatted(std::string(tr("Reset all tools to their default settings?")).c_str());
}

// Enter confirms only if the editor has not already decided this frame, the caller allows it and
// the preset name has no error. A result set by the editor is therefore not overwritten.
DialogResult new_brush_preset_dialog(nlohmann::json &form, const DialogEnvironment &env,
                                     bool enter_allowed, std::uint64_t dialog_id) {
  const BrushPreviewShape brush = previewed_brush(form, env.current_brush);
  DialogResult result = DialogResult::Undecided;
  ImGui::BeginGroup();
  brush_preset_editor(form, brush, env.brush_preset_names, result, dialog_id);
  ImGui::EndGroup();
  if (enter_allowed && result == DialogResult::Undecided &&
      !brush_preset_name_error(form, env.brush_preset_names) && key_pressed(ImGuiKey_Enter))
    result = DialogResult::Confirmed;
  return result;
}

DialogResult color_picker_dialog_frame(nlohmann::json &form, const DialogEnvironment &env,
                                       std::uint64_t dialog_id) {
  DialogResult result = DialogResult::Undecided;
  color_picker_columns(form, result, env.screen_color_pick, dialog_id);
  return result;
}

// The colours are filled in by position, so their order here has to follow the field order of
// ExportSettingsColours.
ExportSettingsColours export_settings_colours(const Palette &palette) {
  return {palette.text, palette.text_weak, palette.warning};
}

ExportPreviewColours export_preview_colours(const Palette &palette) {
  return {palette.text_weak, palette.control_border};
}

// The callback is optional. The group is opened and closed even without one, which still gives the
// preview column an item to sit beside.
void export_settings_column(nlohmann::json &form, const doc::Document &document,
                            const ExportColumns &columns) {
  ImGui::BeginGroup();
  if (columns.export_file_settings)
    columns.export_file_settings(export_settings_colours(theme_palette()), form, document);
  ImGui::EndGroup();
}

void export_dialog_columns(nlohmann::json &form, const doc::Document &document,
                           const ExportColumns &columns) {
  export_settings_column(form, document, columns);
  // Each column is a group and so counts as one item, which puts the preview 12 pixels to the
  // right of the whole settings column and not just of its last widget.
  ImGui::SameLine(0, 12);
  ImGui::BeginGroup();
  if (columns.export_preview_pane)
    columns.export_preview_pane(form, document, export_preview_colours(theme_palette()));
  ImGui::EndGroup();
}

void export_dialog_frame(nlohmann::json &form, const DialogEnvironment &env) {
  // Held for the frame: a command that replaces the document's state cannot free it mid-draw.
  const std::shared_ptr<const doc::Document> document = env.active_document;
  if (!document)
    return; // the title and the button row only
  export_dialog_columns(form, *document, env.export_columns);
}

} // namespace ui
