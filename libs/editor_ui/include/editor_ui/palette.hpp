#pragma once
// The 14 colour themes and the palette every widget paints from: colours (8-bit RGBA with
// premultiplied alpha), corner radii in points and the three look flags (`bevel`, `pill`,
// `modern`). A plain value, copied out in one go wherever it is read.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba &, const Rgba &) = default;
};

enum class Theme : std::uint8_t {
  Pro,
  ProMedium,
  ProLightGray,
  ProLight,
  Studio,
  StudioLight,
  Classic,
  Adwaita,
  AdwaitaDark,
  SolarizedDark,
  BreezeLight,
  BreezeDark,
  SoftDark,
  SoftLight,
};

inline constexpr std::size_t kThemeCount = 14;

struct Palette {
  Rgba panel_bg, canvas_bg, canvas_bg_alt, panel_bg_deep, surface_bg, window_border, field_bg,
      control_border, hover_bg, pressed_bg, text, text_weak, text_faint, icon, accent, accent_fill,
      accent_border, accent_text, separator, shadow, primary_bg, primary_text, error, warning;
  float radius_small = 0, radius_medium = 0, radius_large = 0;
  Rgba tab_strip_bg, strip_highlight, canvas_bg_dark, close_hover_bg, close_hover_glyph,
      overlay_shadow;
  std::uint8_t overlay_alpha = 255;
  std::uint8_t theme_id = 0;
  bool bevel = false, pill = false, modern = false;
};

// The theme's palette as the theme table gives it.
[[nodiscard]] const Palette &palette_of(Theme theme) noexcept;
// The built-in default: the studio palette.
[[nodiscard]] const Palette &default_palette() noexcept;

// "pro", "proMedium", ...: the name in preferences, the control protocol and "window.theme.<key>".
[[nodiscard]] std::string_view theme_key(Theme theme) noexcept;
[[nodiscard]] std::string_view theme_menu_label(Theme theme) noexcept;
[[nodiscard]] bool theme_is_dark(Theme theme) noexcept;

// A theme name as users and scripts write it: ASCII case, spaces, "-", "_", "(" and ")" are
// ignored, and a few aliases are accepted ("dark", "gnome", "kde", "win2000", ...).
[[nodiscard]] std::optional<Theme> theme_from_name(std::string_view name);

} // namespace ui
