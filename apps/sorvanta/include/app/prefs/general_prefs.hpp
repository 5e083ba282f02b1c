/*
 * Passive settings records and the enumerations some of their fields hold. Each enumeration meets
 * its file spellings in a ChoiceNames specialisation: match_choice casts the index of the matching
 * name to the enumeration, and choice_name uses the value as an index to get the name back. The
 * records check nothing, so ranges have to be enforced where the values are used.
 */
#pragma once
// The "general", "workspace", "tools" and "enhancedControls" sections of preferences.json.
// Each record starts at the defaults a missing key reads as.

#include "app/prefs/choice.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace app {

enum class ColorPickerKind : std::uint8_t { Adobe, System };
// No enumerator has an explicit value, so position alone ties it to its name: "bicubic" is at
// index 3 and is cast to Bicubic. Insert or reorder here and in the names together.
enum class ImageInterpolation : std::uint8_t {
  BicubicAutomatic,
  NearestNeighbor,
  Bilinear,
  Bicubic,
  BicubicSmoother,
  BicubicSharper,
  PreserveDetails,
};
enum class RightClickAction : std::uint8_t { BrushPicker, Erase };

template <> struct ChoiceNames<ColorPickerKind> {
  static constexpr std::array<std::string_view, 2> names{"adobe", "system"};
};
template <> struct ChoiceNames<ImageInterpolation> {
  // A size above the number of names still compiles and fills the end with empty names, which an
  // empty text would then match; a size below it does not compile.
  static constexpr std::array<std::string_view, 7> names{
      "bicubicAutomatic", "nearestNeighbor", "bilinear",       "bicubic",
      "bicubicSmoother",  "bicubicSharper",  "preserveDetails"};
};
template <> struct ChoiceNames<RightClickAction> {
  static constexpr std::array<std::string_view, 2> names{"brushPicker", "erase"};
};

struct General {
  ColorPickerKind color_picker = ColorPickerKind::Adobe;
  ImageInterpolation image_interpolation = ImageInterpolation::BicubicAutomatic;
  bool beep_when_done = false;
  bool export_clipboard = true;
  bool resize_image_during_place = true;
  bool always_create_smart_objects_when_placing = true;
  bool zoom_with_scroll_wheel = false;
  bool animated_zoom = true;
  bool zoom_resizes_windows = false;
  bool use_legacy_free_transform = false;
  bool auto_show_home_screen = true;
};

struct Workspace {
  bool auto_collapse_icon_panels = false;
  bool auto_show_hidden_panels = true;
  bool open_documents_as_tabs = true;
  bool enable_floating_document_window_docking = true;
  bool large_tabs = false;
  bool enable_narrow_options_bar = false;
  bool remember_workspace_changes = true;
};

// The default pressure curve's two points lie on output = input. The vector can also hold no point
// or a single one, so code that evaluates it has to cope with both.
struct Tools {
  bool show_tooltips = true; // apart from `Interface::show_tooltips`
  bool use_shift_key_for_tool_switch = true;
  bool zoom_clicked_point_to_center = false;
  bool enable_flick_panning = true;
  bool vary_round_brush_hardness_on_hud = true;
  bool snap_vector_tools_and_transforms_to_pixel_grid = true;
  bool show_transformation_values = true;
  bool show_highlight_on_rollover = true;
  bool overscroll = true;
  bool double_click_layer_mask_launches_select_and_mask = true;
  RightClickAction right_click_with_painting_tools = RightClickAction::BrushPicker;
  bool use_tablet_pressure = true;
  // (input, output) points as written: neither sorted, deduplicated nor clamped, any number.
  std::vector<std::array<float, 2>> pressure_curve{{0.0F, 0.0F}, {1.0F, 1.0F}};
  bool bundle_nudges = true;
  std::uint32_t nudge_bundle_pause_ms = 1000;
};

struct EnhancedControls {
  bool scrubby_slider_acceleration = true;
  bool touch_gestures = true;
  bool zoom_with_trackpad_pinch = true;
  bool rotate_view_with_trackpad = false;
};

} // namespace app
