#pragma once
// The bodies of the small command dialogs: New Guide, Fill, Pattern Fill, Stroke, New Layer,
// Duplicate Layer, the rasterize prompt, Insert Stop, Reset All Tools and the New Brush Preset,
// Color Picker and Export frames. A body only edits its form (and, for the frames, the result);
// the command runs when the confirmed form is committed. Reading and writing the form fields
// are plain functions so the rules hold without a window.

#include "editor_ui/brush_preset_editor.hpp"
#include "editor_ui/combo.hpp"
#include "editor_ui/dialog_host.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A JSON integer or float is that number; anything else gives the default.
[[nodiscard]] double form_number(const nlohmann::json &form, std::string_view key, double fallback);
[[nodiscard]] bool form_bool(const nlohmann::json &form, std::string_view key, bool fallback);
[[nodiscard]] std::string form_text(const nlohmann::json &form, std::string_view key,
                                    std::string_view fallback);

struct NewGuideForm {
  std::string orientation, position, color;
};
[[nodiscard]] NewGuideForm read_new_guide_form(const nlohmann::json &form);
void write_new_guide_form(nlohmann::json &form, const NewGuideForm &fields);

// Stroke location: "inside", "center" or "outside"; a non-text value reads as "center".
[[nodiscard]] std::string stroke_location(const nlohmann::json &form);
// The stored stroke width for an edited value (rounded), none when not finite.
[[nodiscard]] std::optional<double> stroke_width_to_store(double edited);
// Clamped to [lo, hi]; none when not finite.
[[nodiscard]] std::optional<double> clamped_to_store(double edited, double lo, double hi);

// Blend modes with a neutral colour, and the caption of the New Layer neutral-fill option.
[[nodiscard]] bool has_neutral_fill(std::string_view mode);
[[nodiscard]] std::string neutral_fill_caption(std::string_view mode);

// The Duplicate Layer destination as the menu sees it ("0", "1", ..., "new" or ""), and the
// value stored back for a chosen text (none: nothing is written).
[[nodiscard]] std::string duplicate_destination_text(const nlohmann::json &form);
[[nodiscard]] std::optional<nlohmann::json> duplicate_destination_value(std::string_view text);

[[nodiscard]] std::string rasterize_message(const nlohmann::json &form);
// The mask prompt's "message", else the question that matches its "kind" ("vector" or not).
[[nodiscard]] std::string mask_trash_message(const nlohmann::json &form);
// The delete-layer prompt's "message", else "Delete layer?".
[[nodiscard]] std::string delete_layer_message(const nlohmann::json &form);
// Insert Stop: gains "message" and "allowContinue" with their defaults on its first frame.
void normalise_insert_stop_form(nlohmann::json &form);

// The blend modes as menu choices (stored name, display name), Pass Through left out.
[[nodiscard]] const std::vector<std::pair<std::string, std::string>> &layer_blend_mode_choices();

// "Blending": the mode, opacity and "Preserve Transparency" rows of a fill or stroke, bound to
// "mode" (default "Normal"), "opacity" (0..100, default 100) and "preserveTransparency".
void blending_section(nlohmann::json &form, std::string_view salt);

// The guide colour keys as the menu "new-guide-color"; choosing "custom" opens a colour picker
// whose colour goes into the form's "customColor".
void guide_color_menu(std::string &color, nlohmann::json &form);
void new_guide_dialog(nlohmann::json &form);
void fill_dialog(nlohmann::json &form, const std::vector<PatternChoice> &patterns);
void pattern_fill_dialog(nlohmann::json &form, const std::vector<PatternChoice> &patterns);
void stroke_dialog(nlohmann::json &form);
// The form of a New Layer dialog for the active document's next free layer name.
[[nodiscard]] nlohmann::json new_layer_form(const std::string &next_layer_name);

// A fixed cell `width` x 22 points with the translated text in it.
Response menu_item_label(float width, std::string_view text);
// New Layer's rows, sharing a 64-point label column. The name field takes the keyboard with
// its text selected on the first frame that is not a sizing pass ("__nameFocused").
void new_layer_name_row(nlohmann::json &form, bool sizing_pass);
void new_layer_clip_row(nlohmann::json &form);
void new_layer_color_row(nlohmann::json &form);
void new_layer_mode_row(nlohmann::json &form);
void new_layer_neutral_row(nlohmann::json &form);
void new_layer_dialog(nlohmann::json &form, bool sizing_pass);
// Duplicate Layer's grid contents; the Document menu edits `destination` (the caller stores it).
void duplicate_layer_grid(nlohmann::json &form, std::string &destination,
                          const std::vector<ChoiceItem> &choices);
void duplicate_layer_dialog(nlohmann::json &form, const std::vector<std::string> &document_names);
// The warning icon beside a translated, wrapping message.
void warning_message_row(std::string_view message);
void rasterize_prompt(const nlohmann::json &form);
void mask_trash_prompt(const nlohmann::json &form);
// The question and "Don't show again", bound to "skip" (written only when toggled).
void delete_layer_prompt(nlohmann::json &form);
void disk_changed_prompt(const nlohmann::json &form);
void insert_stop_dialog(nlohmann::json &form);
void reset_all_tools_prompt();
DialogResult new_brush_preset_dialog(nlohmann::json &form, const DialogEnvironment &env,
                                     bool enter_allowed, std::uint64_t dialog_id);
// The picker's columns; its screen pick is made on behalf of the dialog's request id.
DialogResult color_picker_dialog_frame(nlohmann::json &form, const DialogEnvironment &env,
                                       std::uint64_t dialog_id);
// Nothing without an active document; else the settings column, 12 points and the preview.
void export_settings_column(nlohmann::json &form, const doc::Document &document,
                            const ExportColumns &columns);
void export_dialog_columns(nlohmann::json &form, const doc::Document &document,
                           const ExportColumns &columns);
void export_dialog_frame(nlohmann::json &form, const DialogEnvironment &env);

} // namespace ui
