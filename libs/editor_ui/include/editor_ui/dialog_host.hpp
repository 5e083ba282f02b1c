#pragma once
// The contents of the floating window of a pending dialog: width rules, the title row with its
// drag area and close button, the body chosen by kind and form keys, Tab cycling between the
// body's text fields and the shared button row. Bodies only edit `work_form` and `result`; the
// window host (frame, position, dismissal, commit) is the frame's.

#include "editor_ui/dialog_forms.hpp"
#include "editor_ui/fill_stroke_rows.hpp"
#include "editor_ui/palette.hpp"
#include "editor_ui/pending_dialog_windows.hpp"
#include "editor_ui/screen_color_pick.hpp"
#include "editor_ui/system_info.hpp"
#include "editor_ui/widgets.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace doc {
struct Document;
}

namespace ui {

// What bodies read of the editor beyond the form.
// The theme colours the Export dialog's columns are drawn in.
struct ExportSettingsColours {
  Rgba heading, secondary_text, warning;
};
struct ExportPreviewColours {
  Rgba secondary_text, outline; // the outline frames the preview box
};
[[nodiscard]] ExportSettingsColours export_settings_colours(const Palette &palette);
[[nodiscard]] ExportPreviewColours export_preview_colours(const Palette &palette);

// The Export dialog's two columns, its file settings and its preview pane, drawn by the export
// dialogs themselves; each hook draws its column at the cursor for the active document's state
// and edits the form.
struct ExportColumns {
  std::function<void(const ExportSettingsColours &colours, nlohmann::json &form,
                     const doc::Document &document)>
      export_file_settings;
  std::function<void(nlohmann::json &form, const doc::Document &document,
                     const ExportPreviewColours &colours)>
      export_preview_pane;
};

// Bodies of dialogs that belong to other parts of the window (Load Files into Stack, the crop
// presets, Save for Web and print); each edits the form, and all but the crop presets get the
// host's token unchanged. An absent one draws nothing.
struct HostedBodies {
  std::function<void(nlohmann::json &form, const void *host_token)> load_stack;
  std::function<void(nlohmann::json &form)> crop_preset;
  WebOrPrintBodies web_or_print; // drawn through pending_dialog_windows
};

struct DialogEnvironment {
  SystemInfoSource system_info;
  std::vector<std::string> document_names; // the open documents, in list order
  // The active document's current state, held while the frame draws; none without one.
  std::shared_ptr<const doc::Document> active_document;
  ExportColumns export_columns;
  std::function<void(const std::string &)> set_clipboard;
  std::function<void(const std::string &)> open_url; // a contributor's profile page
  std::vector<std::string> brush_preset_names;
  const nlohmann::json *current_brush = nullptr; // the current tool's brush settings
  std::vector<PatternChoice> patterns;           // the pattern library, in library order
  std::string monitor_status_line;               // the Color Settings dialog's note
  bool *only_web_colors = nullptr;               // the remembered "Only Web Colors" setting
  // Keeps the Color Picker's state after each frame (takes "__addSwatch" out of the form).
  std::function<void(nlohmann::json &)> store_color_picker_state;
  ScreenColorPick screen_color_pick; // the Color Picker's "Pick screen color"
  HostedBodies hosted_bodies;
  // The other dialogs' checks the button row asks; absent means allowed / not offered.
  std::function<bool(const nlohmann::json &)> confirm_allowed; // crop presets, Load Stack
  std::function<bool(const nlohmann::json &)> filter_can_reset;
  std::function<bool()> prefs_can_apply;
};

struct DialogBodyContext {
  DialogKind kind = DialogKind::Form;
  const nlohmann::json *form = nullptr; // the form on the stack this frame
  nlohmann::json *work_form = nullptr;  // the copy the body edits
  std::string title;
  bool use_ui_width = false;
  bool fill_available = false;
  bool fixed_488 = false;
  bool enter_allowed = false;
  int tab_step = 0;
  std::uint64_t dialog_id = 0; // the pending dialog's request id
  unsigned drag_id_source = 0; // seeds the identifier of the title's drag area
  // The host's own reference, handed unchanged to the bodies that need it (HostedBodies).
  const void *host_token = nullptr;
  // The host flags handed to the button row ("button_row_a" and "button_row_b"): the dialog
  // has editable fields, and one of them is being edited (both used by the Enter rule).
  bool has_editable_fields = false;
  bool field_being_edited = false;
  const DialogEnvironment *env = nullptr;
  DialogResult result = DialogResult::Undecided; // in/out
  // out
  bool sizing_pass_out = false;
  float drag_delta_out[2] = {0, 0}; // how far the title area was dragged this frame
  bool close_out = false;
  bool apply_clicked = false; // Preferences: apply without closing
  bool reset_clicked = false; // a filter dialog's form goes back to its defaults
};

// Draws one frame of the dialog contents into the current ImGui window and returns the area
// the dialog occupies.
Rect dialog_body(DialogBodyContext &ctx);

// After the body: moves focus among the registered text fields by `tab_step`; the field that
// gets focus, or none.
std::optional<unsigned> dialog_tab_cycle(int tab_step);

} // namespace ui
