/*
 * Identifies which dialog a JSON form describes and works out its size and keyboard order. Forms
 * are recognised by marker keys with a leading double underscore, or by the command text they
 * carry. The predicates feed an ordered table that selects the body to draw. The width calculation
 * looks at the markers separately and applies its rules in sequence, later ones overriding earlier
 * ones. Nothing here draws or changes a form.
 */
#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace ui {
namespace {

using Json = nlohmann::json;

// Safe to call on a form that is not an object, since find then returns end and the answer is
// false.
bool text_equals(const Json &form, std::string_view key, std::string_view value) {
  const auto it = form.find(key);
  return it != form.end() && it->is_string() && it->get_ref<const std::string &>() == value;
}

bool adjust_is_curves(const Json &form) { return text_equals(form, "__adjust", "curves"); }

} // namespace

// Only the presence of the key counts: a marker set to false or null is still a match. Non-objects
// match nothing.
bool form_has(const Json &form, std::string_view key) {
  return form.is_object() && form.contains(key);
}

bool is_reset_all_tools_dialog(const Json &f) { return form_has(f, "__resetAllTools"); }
bool is_new_layer_dialog(const Json &f) { return form_has(f, "__newLayer"); }
bool is_create_shape_dialog(const Json &f) { return form_has(f, "__createShape"); }
bool is_load_stack_dialog(const Json &f) { return form_has(f, "__loadStack"); }
bool is_color_range_dialog(const Json &f) { return form_has(f, "__colorRange"); }
bool is_color_picker_dialog(const Json &f) { return form_has(f, "__colorPicker"); }
bool is_rasterize_dialog(const Json &f) { return form_has(f, "__rasterize"); }
bool is_mask_trash_dialog(const Json &f) { return form_has(f, "__maskTrash"); }
bool is_new_spot_dialog(const Json &f) { return form_has(f, "__newSpot"); }
bool is_disk_changed_dialog(const Json &f) { return form_has(f, "__diskChanged"); }
bool is_duplicate_layer_dialog(const Json &f) { return form_has(f, "__duplicateLayer"); }
bool is_delete_layer_dialog(const Json &f) { return form_has(f, "__deleteLayer"); }
bool is_insert_stop_dialog(const Json &f) { return form_has(f, "__insertStop"); }
bool is_adjust_dialog(const Json &f) { return form_has(f, "__adjust"); }
bool is_refine_edge_command(const Json &f) {
  return f.is_object() && text_equals(f, "__command", "select.refineEdge");
}
bool is_color_settings_command(const Json &f) {
  return f.is_object() && text_equals(f, "__command", "edit.colorSettings");
}
bool new_guide_dialog_pending(const Json &f) { return form_has(f, "__newGuide"); }
bool is_crop_preset_dialog(const Json &f) {
  return form_has(f, "__cropPresetNew") || form_has(f, "__cropPresetDelete");
}
bool is_variables_dialog(const Json &f) { return form_has(f, "__variables"); }
bool is_web_or_print_dialog(const Json &f) {
  return form_has(f, "__web") || form_has(f, "__print");
}
bool is_prefs_dialog(const Json &f) { return form_has(f, "__prefs"); }

bool is_blur_gallery_command(const Json &f) {
  static constexpr std::array<std::string_view, 5> kCommands = {
      "filter.blurGallery.fieldBlur", "filter.blurGallery.irisBlur", "filter.blurGallery.tiltShift",
      "filter.blurGallery.pathBlur", "filter.blurGallery.spinBlur"};
  return f.is_object() && std::any_of(kCommands.begin(), kCommands.end(), [&](std::string_view c) {
           return text_equals(f, "__command", c);
         });
}

// The web marker is tested first, so a form with both markers is 900 wide.
std::optional<float> fixed_dialog_width(const Json &f) {
  if (form_has(f, "__web"))
    return 900.0f;
  if (form_has(f, "__print"))
    return 720.0f;
  return std::nullopt;
}

// The "prefs" page takes the available width but at least 380, "shortcuts" takes 720 and any other
// page text 460. No value means the form is not one of these pages and the ordinary width rules
// hold.
std::optional<float> prefs_dialog_width(const Json &f, float available) {
  if (!f.is_object())
    return std::nullopt;
  const auto it = f.find("__prefsui");
  if (it == f.end() || !it->is_string())
    return std::nullopt;
  const auto &page = it->get_ref<const std::string &>();
  if (page == "prefs")
    return std::max(available, 380.0f);
  return page == "shortcuts" ? 720.0f : 460.0f;
}

// The first matching row wins, so a form with several markers is resolved by table order. "__form"
// stands last and selects the generic body only when nothing more specific matches.
FormBody select_form_body(const Json &f) {
  using Test = bool (*)(const Json &);
  // The array size must equal the number of rows. With fewer rows the remaining entries would hold
  // null function pointers, which the loop would call. The lambdas capture nothing, so they
  // convert to the plain pointer type.
  static const std::array<std::pair<Test, FormBody>, 30> kRows = {{
      {[](const Json &j) { return form_has(j, "__guideLayout"); }, FormBody::GuideLayout},
      {[](const Json &j) { return form_has(j, "__newBrushPreset"); }, FormBody::NewBrushPreset},
      {[](const Json &j) { return form_has(j, "__fill"); }, FormBody::Fill},
      {[](const Json &j) { return form_has(j, "__patternFill"); }, FormBody::PatternFill},
      {[](const Json &j) { return form_has(j, "__stroke"); }, FormBody::Stroke},
      {[](const Json &j) { return form_has(j, "__channelOptions"); }, FormBody::ChannelOptions},
      {is_new_spot_dialog, FormBody::NewSpot},
      {is_create_shape_dialog, FormBody::CreateShape},
      {is_delete_layer_dialog, FormBody::DeleteLayer},
      {is_disk_changed_dialog, FormBody::DiskChanged},
      {is_insert_stop_dialog, FormBody::InsertStop},
      {is_new_layer_dialog, FormBody::NewLayer},
      {is_mask_trash_dialog, FormBody::MaskTrash},
      {is_rasterize_dialog, FormBody::Rasterize},
      {is_duplicate_layer_dialog, FormBody::DuplicateLayer},
      {is_load_stack_dialog, FormBody::LoadStack},
      {is_reset_all_tools_dialog, FormBody::ResetAllTools},
      {is_crop_preset_dialog, FormBody::CropPreset},
      {is_variables_dialog, FormBody::Variables},
      {is_web_or_print_dialog, FormBody::WebOrPrint},
      {is_color_picker_dialog, FormBody::ColorPicker},
      {is_color_range_dialog, FormBody::ColorRange},
      {is_prefs_dialog, FormBody::Prefs},
      {[](const Json &j) { return form_has(j, "__export"); }, FormBody::Export},
      {[](const Json &j) { return form_has(j, "__sizing"); }, FormBody::Sizing},
      {is_adjust_dialog, FormBody::Adjust},
      {is_blur_gallery_command, FormBody::BlurGallery},
      {[](const Json &j) { return form_has(j, "__filter"); }, FormBody::Filter},
      {new_guide_dialog_pending, FormBody::NewGuide},
      {[](const Json &j) { return form_has(j, "__form"); }, FormBody::GenericForm},
  }};
  for (const auto &[test, body] : kRows)
    if (test(f))
      return body;
  return FormBody::None;
}

// The order of the steps is the precedence: page or kind width, then filling the area or a fixed
// width, then the duplicate-layer width, then the 488 override.
DialogWidth dialog_width(const DialogWidthInput &in, const Json &form, const Json &work_form) {
  DialogWidth w;
  // A compact dialog keeps the default minimum of DialogWidth, because the usual 380 would exceed
  // its maximum of 260.
  if (!form_has(form, "__compact"))
    w.min_width = adjust_is_curves(work_form) ? 300.0f : 380.0f;
  // Without the UI width, 48 is taken off the viewport: 1000 leaves 952, while 400 would leave 352
  // and is raised to 380.
  const float available =
      std::max(in.use_ui_width ? in.area_width : in.viewport_width - 48.0f, 380.0f);
  const std::optional<float> prefs = prefs_dialog_width(form, available);
  if (prefs)
    w.min_width = std::min(*prefs, 460.0f);
  float kind_width = 440.0f;
  // The object test must come first, because value throws on any other JSON type. Only a boolean
  // true counts.
  const bool system_info = form.is_object() && form.value("systemInfo", Json()) == Json(true);
  if (in.kind == DialogKind::NewDocument) {
    // Minimum and maximum are set together to give one fixed width, though a preferences page
    // would still supply the maximum below.
    w.min_width = kind_width = 800.0f;
  } else if (in.kind == DialogKind::About && !system_info) {
    w.min_width = kind_width = 700.0f;
  } else if (in.kind == DialogKind::LayerStyle) {
    kind_width = 600.0f;
  } else if (form_has(form, "__export") || form_has(form, "__colorPicker")) {
    kind_width = 600.0f;
  } else if (form_has(form, "__compact")) {
    kind_width = 260.0f;
  } else if (adjust_is_curves(form)) {
    kind_width = 300.0f;
  }
  w.max_width = prefs ? *prefs : kind_width;
  // Filling the area wins over the fixed web and print widths. The two overrides further down can
  // still narrow the width, but the minimum height set here remains.
  if (in.fill_available) {
    w.min_width = w.max_width = in.area_width;
    w.min_height = in.area_height;
  } else if (const auto fixed = fixed_dialog_width(form)) {
    w.min_width = w.max_width = *fixed;
  }
  if (form_has(form, "__duplicateLayer"))
    w.min_width = w.max_width = 360.0f;
  if (in.fixed_488)
    w.min_width = w.max_width = 488.0f;
  return w;
}

// Finds the next tab stop, wrapping at both ends. With no focus, or focus outside the list, a
// forward step enters at the first stop and a backward step at the last. An empty list or a zero
// step gives no target.
std::optional<unsigned> tab_cycle_target(const std::vector<unsigned> &stops,
                                         std::optional<unsigned> focused, int step) {
  if (step == 0 || stops.empty())
    return std::nullopt;
  const auto n = static_cast<long long>(stops.size());
  const auto at = focused ? std::find(stops.begin(), stops.end(), *focused) : stops.end();
  if (at == stops.end())
    return step > 0 ? stops.front() : stops.back();
  // In C++ the remainder keeps the sign of the dividend, so n is added before the second
  // remainder. With three stops, stepping back from index 0 gives -1, then (-1 + 3) % 3 = 2, the
  // last stop; stepping forward from 2 gives 0.
  const long long index = ((at - stops.begin()) + step) % n;
  return stops[static_cast<std::size_t>((index + n) % n)];
}

} // namespace ui
