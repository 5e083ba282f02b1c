/*
 * Maps the JSON keys of the interface preferences to the members of the Interface record through
 * one constexpr tuple. Both the key strings and their order are part of the stored format: objects
 * are matched by key and arrays by position.
 */
#pragma once
// The keys of the interface record, in declaration order (the order of its array form).

#include "record_codec.hpp"

#include "app/prefs/interface_prefs.hpp"

namespace app {

// In the array form favoriteThemes is index 4 and notificationDurationSeconds, the last of 24
// entries, is index 23. The string "favoriteThemes" is also used by read_favorite_themes in
// interface_prefs.cpp to find the list's type, so the two spellings must stay equal.
template <> struct RecordFields<Interface> {
  static constexpr auto fields = std::tuple{
      field("theme", &Interface::theme),
      field("appearanceMode", &Interface::appearance_mode),
      field("darkTheme", &Interface::dark_theme),
      field("lightTheme", &Interface::light_theme),
      field("favoriteThemes", &Interface::favorite_themes),
      field("canvasColor", &Interface::canvas_color),
      field("canvasCustomColor", &Interface::canvas_custom_color),
      field("showCanvasDots", &Interface::show_canvas_dots),
      field("showHomeRecentFiles", &Interface::show_home_recent_files),
      field("canvasBorder", &Interface::canvas_border),
      field("uiScale", &Interface::ui_scale),
      field("language", &Interface::language),
      field("uiFontSize", &Interface::ui_font_size),
      field("showChannelsInColor", &Interface::show_channels_in_color),
      field("dynamicColorSliders", &Interface::dynamic_color_sliders),
      field("showMenuColors", &Interface::show_menu_colors),
      field("clipThumbnailsToLayerBounds", &Interface::clip_thumbnails_to_layer_bounds),
      field("showTooltips", &Interface::show_tooltips),
      field("enableAnimations", &Interface::enable_animations),
      field("showBoundingBoxWhenDraggingLayer", &Interface::show_bounding_box_when_dragging_layer),
      field("systemTitleBar", &Interface::system_title_bar),
      field("showFileNameInTitle", &Interface::show_file_name_in_title),
      field("notificationAutoHide", &Interface::notification_auto_hide),
      field("notificationDurationSeconds", &Interface::notification_duration_seconds),
  };
};

} // namespace app
