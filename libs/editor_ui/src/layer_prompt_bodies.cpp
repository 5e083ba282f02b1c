// The bodies that prompt before a layer command: New Layer, Duplicate Layer and the rasterize
// warning. Each row reads its keys of the form with their defaults and writes a key back only
// when the user changes it.

#include "editor_ui/combo.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/text_field.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <doc/label_color.hpp>
#include <imgui.h>
#include <nlohmann/json.hpp>

namespace ui {

using namespace detail;

namespace {

// Width shared by the row labels and by the empty space before the two checkbox rows, so all the
// controls of the New Layer prompt start at the same x.
constexpr float kLabelColumn = 64;

// Turns the engine's value and label pairs into combo items; the value is what the form stores,
// the label what the user reads.
std::vector<ChoiceItem> blend_mode_items() {
  std::vector<ChoiceItem> items;
  for (const auto &[value, label] : layer_blend_mode_choices())
    items.push_back({value, label});
  return items;
}

// Starts a table row, puts the translated label in column 0 and leaves the cursor in column 1 for
// the caller's control. It must run between BeginTable and EndTable.
void grid_label(std::string_view label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  // Lowers the plain text by the frame padding so it lines up with the framed control beside it.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(std::string(tr(label)).c_str());
  ImGui::TableSetColumnIndex(1);
}

} // namespace

// The values here repeat the fallbacks that the rows pass when they read a key, so a form lacking
// a key looks the same as a fresh one. "__nameFocused" is left out on purpose: its absence is what
// lets the name row take the keyboard once.
nlohmann::json new_layer_form(const std::string &next_layer_name) {
  return {{"__newLayer", true},      {"__command", "layer.new.layer"},
          {"__label", "New Layer"},  {"name", next_layer_name},
          {"clipToPrevious", false}, {"color", "none"},
          {"mode", "Normal"},        {"opacity", 100},
          {"fillNeutral", false}};
}

// Draws a label as a button-like item of fixed width and 22 high and returns its response, which
// the rows here discard. It ends with SameLine, so the next widget lands to its right.
Response menu_item_label(float width, std::string_view text) {
  Rect r;
  // The id uses the untranslated text, so it stays the same in any language; two labels with the
  // same text in one window would share it.
  const std::string id = "##label-" + std::string(text);
  Response resp = take_button(id.c_str(), v2(width, 22), r);
  const LaidText laid = lay_text(tr(text), FontFamily::Proportional, 12.5f);
  // Centres the text vertically: with y0 = 10, y1 = 32 and a text height of 14, it starts at 21 -
  // 7 = 14.
  draw_text(ImGui::GetWindowDrawList(), laid, v2(r.x0, (r.y0 + r.y1) / 2 - laid.extent.y / 2),
            im_color(theme_palette().text), tr(text));
  ImGui::SameLine();
  return resp;
}

// During a sizing pass the focus request is skipped and the flag stays unset, so the first real
// pass still gets it.
void new_layer_name_row(nlohmann::json &form, bool sizing_pass) {
  (void)menu_item_label(kLabelColumn, "Name:");
  // Once per dialog the name field takes the keyboard with its text selected, so typing
  // replaces the proposed name.
  if (!sizing_pass && !form_bool(form, "__nameFocused", false)) {
    focus_next_text_field_selected();
    // The flag lives in the form, so it lasts as long as the form and a new form focuses the field
    // again.
    form["__nameFocused"] = true;
  }
  std::string name = form_text(form, "name", "");
  if (styled_text_field("new-layer-name", name, "", 260, false, std::nullopt).changed)
    form["name"] = name;
}

void new_layer_clip_row(nlohmann::json &form) {
  // An empty item as wide as the label column, so the checkbox lines up with the controls of the
  // labelled rows.
  ImGui::Dummy(ImVec2(kLabelColumn, 0));
  ImGui::SameLine();
  bool clip = form_bool(form, "clipToPrevious", false);
  if (checkbox("Use Previous Layer to Create Clipping Mask", clip))
    form["clipToPrevious"] = clip;
}

void new_layer_color_row(nlohmann::json &form) {
  // Built on the first call and kept. The two arrays run in parallel: command name i is the stored
  // value and name i the caption, so both need the same order and length.
  static const std::vector<ChoiceItem> kLabels = [] {
    std::vector<ChoiceItem> items;
    for (std::size_t i = 0; i < doc::label_color_names.size(); ++i)
      items.push_back({doc::label_color_command_names[i], doc::label_color_names[i]});
    return items;
  }();
  (void)menu_item_label(kLabelColumn, "Color:");
  std::string colour = form_text(form, "color", "none");
  if (!combo_choice("new-layer-color", colour, kLabels, 170, false).changes.empty())
    form["color"] = colour;
}

void new_layer_mode_row(nlohmann::json &form) {
  static const std::vector<ChoiceItem> kModes = blend_mode_items();
  (void)menu_item_label(kLabelColumn, "Mode:");
  std::string mode = form_text(form, "mode", "Normal");
  if (!combo_choice("new-layer-mode", mode, kModes, 170, false).changes.empty())
    form["mode"] = mode;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(std::string(tr("Opacity:")).c_str());
  ImGui::SameLine();
  // The field edits a float, and the result passes through clamped_to_store before it reaches the
  // form; when that yields no value, the stored opacity stays as it was.
  float opacity = static_cast<float>(form_number(form, "opacity", 100));
  if (number_field("new-layer-opacity", opacity, 0, 100, "%", 64, 24))
    if (const auto v = clamped_to_store(opacity, 0, 100))
      form["opacity"] = *v;
}

void new_layer_neutral_row(nlohmann::json &form) {
  ImGui::Dummy(ImVec2(kLabelColumn, 0));
  ImGui::SameLine();
  // Reads the mode again from the form, so a mode picked in the row above already decides the
  // caption and the tick in the same frame.
  const std::string mode = form_text(form, "mode", "Normal");
  const bool neutral = has_neutral_fill(mode);
  // A mode without a neutral colour shows the box unticked but keeps the stored value.
  bool fill = neutral && form_bool(form, "fillNeutral", false);
  if (checkbox(neutral_fill_caption(mode), fill, neutral))
    form["fillNeutral"] = fill;
}

// The mode row must come before the neutral row, which reads the mode that the former may just
// have written.
void new_layer_dialog(nlohmann::json &form, bool sizing_pass) {
  new_layer_name_row(form, sizing_pass);
  new_layer_clip_row(form);
  new_layer_color_row(form);
  new_layer_mode_row(form);
  new_layer_neutral_row(form);
}

// Draws the rows inside the table that duplicate_layer_dialog opened. The chosen destination goes
// back through the reference, and the caller decides whether to store it; the two names are
// written to the form here.
void duplicate_layer_grid(nlohmann::json &form, std::string &destination,
                          const std::vector<ChoiceItem> &choices) {
  grid_label("Name:");
  std::string name = form_text(form, "name", "");
  if (styled_text_field("duplicate-layer-name", name, "", 220, false, std::nullopt).changed)
    form["name"] = name;
  // The heading gets a row of its own with the second column left empty.
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  section_heading("Destination");
  grid_label("Document");
  (void)combo_choice("duplicate-layer-document", destination, choices, 220, false);
  // Tested after the combo has run, so the name field for a new document appears in the frame in
  // which "new" is chosen.
  if (destination == "new") {
    grid_label("Name:");
    std::string document_name = form_text(form, "documentName", "");
    if (styled_text_field("duplicate-layer-document-name", document_name, "", 220, false,
                          std::nullopt)
            .changed)
      form["documentName"] = document_name;
  }
}

// Offers the open documents by their index as text, then "new". For the names A and B the values
// are "0", "1" and "new", so two documents with the same name remain separate choices.
void duplicate_layer_dialog(nlohmann::json &form, const std::vector<std::string> &document_names) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < document_names.size(); ++i)
    values.push_back(std::to_string(i));
  std::vector<ChoiceItem> choices;
  for (std::size_t i = 0; i < document_names.size(); ++i)
    choices.push_back({values[i], document_names[i]});
  choices.push_back({"new", "New"});
  std::string destination = duplicate_destination_text(form);
  const std::string before = destination;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 3)); // 12 between columns, 6 rows
  // ImGui allows EndTable only after BeginTable returned true, so the whole grid sits inside the
  // test; the style pop below must run either way.
  if (ImGui::BeginTable("duplicate-layer-grid", 2)) {
    ImGui::TableSetupColumn("labels", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("controls", ImGuiTableColumnFlags_WidthStretch);
    duplicate_layer_grid(form, destination, choices);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  // An untouched combo leaves the form alone, and a choice that converts to no value is not
  // stored.
  if (destination != before)
    if (const auto value = duplicate_destination_value(destination))
      form["destination"] = *value;
}

// Draws the warning icon with the wrapped message to its right, 12 apart through the pushed item
// spacing. The three pushes for spacing, font and colour each need their pop before the return.
void warning_message_row(std::string_view message) {
  const Palette p = theme_palette();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, ImGui::GetStyle().ItemSpacing.y));
  ImGui::Dummy(ImVec2(32, 32));
  // The icon is painted over the rectangle of the last item, so this must directly follow the
  // Dummy that reserved the space.
  paint_icon("triangle-alert", to_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), 30,
             p.warning);
  ImGui::SameLine();
  ImGui::PushFont(ui_font(FontFamily::Proportional, 13.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text));
  const std::string shown(tr(message));
  note_shown_text(shown);
  // The message is passed as an argument to "%s", so a percent sign in it is printed as it is and
  // not read as a format.
  ImGui::TextWrapped("%s", shown.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::PopStyleVar();
}

void rasterize_prompt(const nlohmann::json &form) { warning_message_row(rasterize_message(form)); }

} // namespace ui
