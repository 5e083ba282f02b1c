#pragma once
// The "interface" section of preferences.json: how the editor window looks. The record starts
// at the defaults a missing key reads as, which are also the engine's default `Interface`.

#include "app/prefs/choice.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// Every theme, in the order of its names; `DarkTheme` and `LightTheme` split the same names.
enum class Theme : std::uint8_t {
  Pro,
  ProMedium,
  ProLightGray,
  ProLight,
  Studio,
  StudioLight,
  Classic,
  SolarizedDark,
  Adwaita,
  AdwaitaDark,
  BreezeLight,
  BreezeDark,
  SoftDark,
  SoftLight,
};
enum class AppearanceMode : std::uint8_t { Auto, Dark, Light };
enum class DarkTheme : std::uint8_t {
  Pro,
  ProMedium,
  Studio,
  SolarizedDark,
  AdwaitaDark,
  BreezeDark,
  SoftDark,
};
enum class LightTheme : std::uint8_t {
  ProLight,
  ProLightGray,
  StudioLight,
  Classic,
  Adwaita,
  BreezeLight,
  SoftLight,
};
enum class CanvasColor : std::uint8_t { Default, Black, DarkGray, MediumGray, LightGray, Custom };
enum class CanvasBorder : std::uint8_t { DropShadow, Line, None };
// The interface scale in percent; in the file a text ("125"), never a number.
enum class UiScale : std::uint8_t {
  Auto,
  Percent75,
  Percent80,
  Percent85,
  Percent90,
  Percent95,
  Percent100,
  Percent125,
  Percent150,
  Percent175,
  Percent200,
  Percent250,
  Percent300,
};
enum class UiFontSize : std::uint8_t { Tiny, Small, Medium, Large };

template <> struct ChoiceNames<Theme> {
  static constexpr std::array<std::string_view, 14> names{
      "pro",         "proMedium",  "proLightGray",  "proLight", "studio",
      "studioLight", "classic",    "solarizedDark", "adwaita",  "adwaitaDark",
      "breezeLight", "breezeDark", "softDark",      "softLight"};
};
template <> struct ChoiceNames<AppearanceMode> {
  static constexpr std::array<std::string_view, 3> names{"auto", "dark", "light"};
};
template <> struct ChoiceNames<DarkTheme> {
  static constexpr std::array<std::string_view, 7> names{
      "pro", "proMedium", "studio", "solarizedDark", "adwaitaDark", "breezeDark", "softDark"};
};
template <> struct ChoiceNames<LightTheme> {
  static constexpr std::array<std::string_view, 7> names{
      "proLight", "proLightGray", "studioLight", "classic", "adwaita", "breezeLight", "softLight"};
};
template <> struct ChoiceNames<CanvasColor> {
  static constexpr std::array<std::string_view, 6> names{"default",    "black",     "darkGray",
                                                         "mediumGray", "lightGray", "custom"};
};
template <> struct ChoiceNames<CanvasBorder> {
  static constexpr std::array<std::string_view, 3> names{"dropShadow", "line", "none"};
};
template <> struct ChoiceNames<UiScale> {
  static constexpr std::array<std::string_view, 13> names{
      "auto", "75", "80", "85", "90", "95", "100", "125", "150", "175", "200", "250", "300"};
};
template <> struct ChoiceNames<UiFontSize> {
  static constexpr std::array<std::string_view, 4> names{"tiny", "small", "medium", "large"};
};

struct Interface {
  Theme theme = Theme::ProMedium;
  AppearanceMode appearance_mode = AppearanceMode::Dark;
  DarkTheme dark_theme = DarkTheme::ProMedium;   // the theme of the dark appearance
  LightTheme light_theme = LightTheme::ProLight; // the theme of the light appearance
  std::vector<Theme> favorite_themes;            // as written: order and repeats kept
  CanvasColor canvas_color = CanvasColor::Default;
  std::string canvas_custom_color = "#282828"; // any text, unchecked
  bool show_canvas_dots = true;
  bool show_home_recent_files = true;
  CanvasBorder canvas_border = CanvasBorder::DropShadow;
  UiScale ui_scale = UiScale::Auto;
  std::string language = "zh-hans"; // a language tag, unchecked
  UiFontSize ui_font_size = UiFontSize::Small;
  bool show_channels_in_color = false;
  bool dynamic_color_sliders = true;
  bool show_menu_colors = true;
  bool clip_thumbnails_to_layer_bounds = false;
  bool show_tooltips = true; // apart from `Tools::show_tooltips`
  bool enable_animations = true;
  bool show_bounding_box_when_dragging_layer = false;
  bool system_title_bar = false;
  bool show_file_name_in_title = true;
  bool notification_auto_hide = true;
  std::uint32_t notification_duration_seconds = 6;
};

} // namespace app
