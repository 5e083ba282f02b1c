#pragma once
// Recognising a pending dialog by its form (a JSON object): the key tests, the choice of body
// for form dialogs, and the width rules of the dialog host. Keys beginning with "__" belong to
// the dialog alone. Pure functions of the form.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

enum class DialogKind : std::uint8_t {
  NewDocument = 0,
  About = 1,
  Form = 2,
  Message = 3,
  LayerStyle = 4
};
enum class DialogResult : std::uint8_t { Dismissed = 0, Confirmed = 1, Undecided = 2 };

[[nodiscard]] bool form_has(const nlohmann::json &form, std::string_view key);
[[nodiscard]] bool is_reset_all_tools_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_new_layer_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_create_shape_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_load_stack_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_color_range_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_color_picker_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_rasterize_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_mask_trash_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_new_spot_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_disk_changed_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_duplicate_layer_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_delete_layer_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_insert_stop_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_adjust_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_refine_edge_command(const nlohmann::json &form);
// The Color Settings dialog: "__command" is the text "edit.colorSettings".
[[nodiscard]] bool is_color_settings_command(const nlohmann::json &form);
[[nodiscard]] bool new_guide_dialog_pending(const nlohmann::json &form);
[[nodiscard]] bool is_crop_preset_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_variables_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_web_or_print_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_prefs_dialog(const nlohmann::json &form);
[[nodiscard]] bool is_blur_gallery_command(const nlohmann::json &form);

// 900 for "__web", 720 for "__print".
[[nodiscard]] std::optional<float> fixed_dialog_width(const nlohmann::json &form);
// For "__prefsui" texts: "prefs" the available width (at least 380), "shortcuts" 720, other 460.
[[nodiscard]] std::optional<float> prefs_dialog_width(const nlohmann::json &form, float available);

// The body a form dialog gets, in the order the host tests them.
enum class FormBody {
  None,
  GuideLayout,
  NewBrushPreset,
  Fill,
  PatternFill,
  Stroke,
  ChannelOptions,
  NewSpot,
  CreateShape,
  DeleteLayer,
  DiskChanged,
  InsertStop,
  NewLayer,
  MaskTrash,
  Rasterize,
  DuplicateLayer,
  LoadStack,
  ResetAllTools,
  CropPreset,
  Variables,
  WebOrPrint,
  ColorPicker,
  ColorRange,
  Prefs,
  Export,
  Sizing,
  Adjust,
  BlurGallery,
  Filter,
  NewGuide,
  GenericForm,
};
[[nodiscard]] FormBody select_form_body(const nlohmann::json &work_form);

struct DialogWidthInput {
  DialogKind kind = DialogKind::Form;
  bool use_ui_width = false;
  float area_width = 0;  // available width of the enclosing area
  float area_height = 0; // available height of the enclosing area
  float viewport_width = 0;
  bool fill_available = false;
  bool fixed_488 = false;
};

struct DialogWidth {
  float min_width = 0;
  float max_width = 0;
  std::optional<float> min_height;
};

[[nodiscard]] DialogWidth dialog_width(const DialogWidthInput &in, const nlohmann::json &form,
                                       const nlohmann::json &work_form);

// The Tab cycling target among the dialog's text fields, or none.
[[nodiscard]] std::optional<unsigned> tab_cycle_target(const std::vector<unsigned> &stops,
                                                       std::optional<unsigned> focused, int step);

} // namespace ui
