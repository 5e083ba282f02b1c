/*
 * Lists, for each of four preference records, which JSON key fills which member, as constexpr
 * tuples that generic record code can walk. The readers in general_prefs.cpp include this header
 * so that the specialisations are known before the templates are instantiated for these records.
 * Each entry serves two forms at once: its string names the value in an object, and its place in
 * the tuple locates the value in an array. Moving an entry therefore leaves objects readable as
 * before but changes how arrays are understood.
 */
#pragma once
// The keys of the general, workspace, tools and enhanced-control records, in declaration order
// (the order of their array forms).

#include "record_codec.hpp"

#include "app/prefs/general_prefs.hpp"

namespace app {

// Eleven entries, from colorPicker at index 0 to autoShowHomeScreen at index 10. The two-line
// entry is a single field and takes one array position, index 5.
template <> struct RecordFields<General> {
  static constexpr auto fields = std::tuple{
      field("colorPicker", &General::color_picker),
      field("imageInterpolation", &General::image_interpolation),
      field("beepWhenDone", &General::beep_when_done),
      field("exportClipboard", &General::export_clipboard),
      field("resizeImageDuringPlace", &General::resize_image_during_place),
      field("alwaysCreateSmartObjectsWhenPlacing",
            &General::always_create_smart_objects_when_placing),
      field("zoomWithScrollWheel", &General::zoom_with_scroll_wheel),
      field("animatedZoom", &General::animated_zoom),
      field("zoomResizesWindows", &General::zoom_resizes_windows),
      field("useLegacyFreeTransform", &General::use_legacy_free_transform),
      field("autoShowHomeScreen", &General::auto_show_home_screen),
  };
};

// A member added to Workspace is not picked up by itself: without an entry here it has no key and
// no array position.
template <> struct RecordFields<Workspace> {
  static constexpr auto fields = std::tuple{
      field("autoCollapseIconPanels", &Workspace::auto_collapse_icon_panels),
      field("autoShowHiddenPanels", &Workspace::auto_show_hidden_panels),
      field("openDocumentsAsTabs", &Workspace::open_documents_as_tabs),
      field("enableFloatingDocumentWindowDocking",
            &Workspace::enable_floating_document_window_docking),
      field("largeTabs", &Workspace::large_tabs),
      field("enableNarrowOptionsBar", &Workspace::enable_narrow_options_bar),
      field("rememberWorkspaceChanges", &Workspace::remember_workspace_changes),
  };
};

// The key showTooltips also occurs in the interface record, but there it is bound to
// Interface::show_tooltips. The two are separate values, kept apart by the record that encloses
// them. By position, bundleNudges is index 13 and nudgeBundlePauseMs, the last entry, is index 14.
template <> struct RecordFields<Tools> {
  static constexpr auto fields = std::tuple{
      field("showTooltips", &Tools::show_tooltips),
      field("useShiftKeyForToolSwitch", &Tools::use_shift_key_for_tool_switch),
      field("zoomClickedPointToCenter", &Tools::zoom_clicked_point_to_center),
      field("enableFlickPanning", &Tools::enable_flick_panning),
      field("varyRoundBrushHardnessOnHud", &Tools::vary_round_brush_hardness_on_hud),
      field("snapVectorToolsAndTransformsToPixelGrid",
            &Tools::snap_vector_tools_and_transforms_to_pixel_grid),
      field("showTransformationValues", &Tools::show_transformation_values),
      field("showHighlightOnRollover", &Tools::show_highlight_on_rollover),
      field("overscroll", &Tools::overscroll),
      field("doubleClickLayerMaskLaunchesSelectAndMask",
            &Tools::double_click_layer_mask_launches_select_and_mask),
      field("rightClickWithPaintingTools", &Tools::right_click_with_painting_tools),
      field("useTabletPressure", &Tools::use_tablet_pressure),
      field("pressureCurve", &Tools::pressure_curve),
      field("bundleNudges", &Tools::bundle_nudges),
      field("nudgeBundlePauseMs", &Tools::nudge_bundle_pause_ms),
  };
};

// A full array form has four elements in this order, so swapping the last two entries would
// exchange the pinch and rotate settings in it.
template <> struct RecordFields<EnhancedControls> {
  static constexpr auto fields = std::tuple{
      field("scrubbySliderAcceleration", &EnhancedControls::scrubby_slider_acceleration),
      field("touchGestures", &EnhancedControls::touch_gestures),
      field("zoomWithTrackpadPinch", &EnhancedControls::zoom_with_trackpad_pinch),
      field("rotateViewWithTrackpad", &EnhancedControls::rotate_view_with_trackpad),
  };
};

} // namespace app
