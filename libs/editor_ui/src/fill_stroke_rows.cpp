/*
 * Draws single dialog rows for fill, stroke and pattern settings, each reading its value from the
 * JSON form and writing changes back to it. A value is written after its control reports a change,
 * so a default shown for a missing key does not enter the form by being displayed. The colour rows
 * do not edit the colour themselves: a click leaves a request under "__pickColor" in the form.
 * Rows without patterns to offer show a note in place of the menu.
 */
#include "editor_ui/fill_stroke_rows.hpp"

#include "editor_ui/combo.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/widgets.hpp"
#include "widget_draw.hpp"

#include <base/hex.hpp>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace ui {

using namespace detail;

namespace {

// One channel from two bytes: two hex digits, or "+" and one digit.
std::uint8_t hex_pair(std::string_view text, std::size_t at) {
  // Text that ends too early gives 0 for the channel, as does a character that is not a hex digit.
  // The result cannot exceed 15 * 16 + 15 = 255.
  if (text.size() < at + 2)
    return 0;
  const int low = base::hex_digit_value(text[at + 1]);
  if (low < 0)
    return 0;
  if (text[at] == '+')
    return static_cast<std::uint8_t>(low);
  const int high = base::hex_digit_value(text[at]);
  return high < 0 ? 0 : static_cast<std::uint8_t>(high * 16 + low);
}

void text_in(Rgba colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(colour));
  // Passing both ends of the range means the view does not have to end in a null character.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

// A swatch of the control height filled with the form's colour; true when clicked.
bool colour_swatch(const char *id, Rgba colour, std::string_view hover_text) {
  Rect r;
  const Response resp = take_button(id, v2(44, 22), r);
  const Palette p = theme_palette();
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min_of(r), max_of(r), im_color(colour), paint_radius(p.radius_small));
  list->AddRect(min_of(r), max_of(r), im_color(resp.hovered ? p.accent : p.control_border),
                paint_radius(p.radius_small));
  if (resp.hovered)
    ImGui::SetTooltip("%s", std::string(tr(hover_text)).c_str());
  return resp.clicked;
}

// Shows black when the form has no colour. The title is translated before it is put into the
// request.
void colour_row(nlohmann::json &form, std::string_view hover_text, std::string_view title) {
  small_caption("Color:");
  const std::string colour = form_text(form, "color", "#000000");
  if (colour_swatch("##form-colour", form_hex_to_rgb8(colour), hover_text))
    open_color_picker(form, "color", tr(title));
}

// The library's patterns as menu choices; the values are ids or names as the caller stores.
std::vector<ChoiceItem> pattern_items(const std::vector<PatternChoice> &patterns,
                                      std::vector<std::string> &labels, bool by_name) {
  // The caller owns labels and has to keep it alive as long as the items. It is filled completely
  // before the first item is built, so no later growth moves a string that an item might refer to.
  labels.clear();
  for (const PatternChoice &p : patterns)
    labels.push_back(pattern_display_name(p.name));
  std::vector<ChoiceItem> items;
  for (std::size_t i = 0; i < patterns.size(); ++i)
    items.push_back({by_name ? patterns[i].name : patterns[i].id, labels[i]});
  return items;
}

} // namespace

// Position 0 is skipped without a check, as the place of the "#". "#ff8000" reads the pairs at 1,
// 3 and 5 as 255, 128 and 0; alpha is always 255.
Rgba form_hex_to_rgb8(std::string_view text) noexcept {
  return {hex_pair(text, 1), hex_pair(text, 3), hex_pair(text, 5), 255};
}

// Drops null characters from the end, then cuts a "$$$/" name down to what follows its first
// equals sign: "$$$/Patterns/Dots=Dots" gives "Dots". A name with the prefix but no equals sign is
// returned whole.
std::string pattern_display_name(std::string_view name) {
  while (!name.empty() && name.back() == '\0')
    name.remove_suffix(1);
  if (name.starts_with("$$$/"))
    if (const auto eq = name.find('=', 4); eq != std::string_view::npos)
      return std::string(name.substr(eq + 1));
  return std::string(name);
}

// The form has room for one request, so a new one replaces any that is still there. "field" names
// the form key the picked colour is meant for.
void open_color_picker(nlohmann::json &form, std::string_view field, std::string_view title) {
  form["__pickColor"] = {{"title", std::string(title)}, {"field", std::string(field)}};
}

void fill_contents_row(nlohmann::json &form) {
  static const std::vector<ChoiceItem> kContents = {{"foreground", "Foreground Color"},
                                                    {"background", "Background Color"},
                                                    {"color", "Color…"},
                                                    {"contentAware", "Content-Aware"},
                                                    {"pattern", "Pattern"},
                                                    {"history", "History"},
                                                    {"black", "Black"},
                                                    {"gray", "50% Gray"},
                                                    {"white", "White"}};
  small_caption("Contents:");
  std::string contents = form_text(form, "contents", "foreground");
  // Leaving early keeps the picker from opening again in each frame while "color" stays selected;
  // it opens in the frame of the choice.
  if (combo_choice("fill-contents", contents, kContents, 170, false).changes.empty())
    return;
  form["contents"] = contents;
  if (contents == "color")
    open_color_picker(form, "color", tr("Color Picker (Fill Color)"));
}

// Stores the pattern's id, whereas pattern_picker_row stores its name under the same "pattern"
// key. A form has to stay with one of the two rows, or the stored value will not match an entry.
void custom_pattern_row(nlohmann::json &form, const std::vector<PatternChoice> &patterns) {
  const Palette p = theme_palette();
  small_caption("Custom Pattern:");
  if (patterns.empty()) {
    text_in(p.text_weak, tr("No patterns"));
    return;
  }
  std::string current = form_text(form, "pattern", "");
  std::vector<std::string> labels;
  const std::vector<ChoiceItem> items = pattern_items(patterns, labels, false);
  if (!combo_choice("fill-pattern", current, items, 170, false).changes.empty())
    form["pattern"] = current;
  ImGui::SameLine();
  std::string shown;
  // Runs after the combo, so the name beside it already follows a choice made in this frame. An id
  // that is not in the list leaves the text empty.
  for (const PatternChoice &pattern : patterns)
    if (pattern.id == current) {
      shown = pattern_display_name(pattern.name);
      break;
    }
  text_in(p.text_faint, shown);
}

void fill_color_row(nlohmann::json &form) {
  colour_row(form, "Fill color", "Color Picker (Fill Color)");
}

void stroke_color_row(nlohmann::json &form) {
  colour_row(form, "Stroke color", "Color Picker (Stroke Color)");
}

void color_adaptation_row(nlohmann::json &form) {
  small_caption("");
  // A form without the key counts as switched on.
  bool value = form_bool(form, "colorAdaptation", true);
  if (checkbox("Color Adaptation", value))
    form["colorAdaptation"] = value;
}

// Uses names as values, so patterns that share a name cannot be told apart in the form.
void pattern_picker_row(nlohmann::json &form, const std::vector<PatternChoice> &patterns) {
  if (patterns.empty()) {
    text_in(theme_palette().text_faint, tr("No patterns"));
  } else {
    std::string current = form_text(form, "pattern", "");
    std::vector<std::string> labels;
    const std::vector<ChoiceItem> items = pattern_items(patterns, labels, true);
    if (!combo_choice("pattern-fill-pattern", current, items, 170, false).changes.empty())
      form["pattern"] = current;
  }
  ImGui::SameLine(0, 8);
  // Offered even when there are no patterns. It sets both parts of the phase to 0 and leaves the
  // chosen pattern alone.
  if (plain_dialog_button("Snap to Origin", 110).clicked)
    form["phase"] = nlohmann::json::array({0.0, 0.0});
}

void percent_scale_row(nlohmann::json &form) {
  text_in(theme_palette().text_weak, tr("Scale:"));
  ImGui::SameLine();
  float scale = static_cast<float>(form_number(form, "scale", 100));
  if (number_field("pattern-scale", scale, 1, 1000, "%", 70, 24))
    if (const auto v = clamped_to_store(scale, 1, 1000))
      form["scale"] = *v;
}

void stroke_width_row(nlohmann::json &form) {
  small_caption("Width:");
  float width = static_cast<float>(form_number(form, "width", 1));
  // stroke_width_to_store has the last word on the typed width; when it returns nothing the form
  // is left unchanged.
  if (number_field("stroke-width", width, 1, 250, "px", 84, 24))
    if (const auto v = stroke_width_to_store(width))
      form["width"] = *v;
}

void stroke_location_row(nlohmann::json &form) {
  static const std::vector<ChoiceItem> kLocations = {
      {"inside", "Inside"}, {"center", "Center"}, {"outside", "Outside"}};
  small_caption("Location:");
  // The starting value comes from stroke_location and not straight from the key, and it is written
  // back after a choice is made.
  std::string location = stroke_location(form);
  if (!combo_choice("stroke-location", location, kLocations, 170, false).changes.empty())
    form["location"] = location;
}

} // namespace ui
