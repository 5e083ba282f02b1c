/*
 * Holds the fixed table of themes and answers questions about it: key, menu label, darkness, and
 * which theme a typed or stored name means. The table is indexed by the numeric value of Theme in
 * both directions, so row order and enum order must stay the same. The returned views point at
 * string literals and stay valid for the whole run.
 */
#include "editor_ui/palette.hpp"

#include <base/ascii.hpp>

#include <string>

namespace ui {
namespace {

struct ThemeRow {
  std::string_view key;
  std::string_view label;
  bool dark;
  // Spellings theme_from_name accepts, written in folded form: lower case, without spaces,
  // hyphens, underscores or parentheses. Any other spelling here could never match. Unused slots
  // stay empty.
  std::array<std::string_view, 6> aliases;
};

constexpr std::array<ThemeRow, kThemeCount> kThemes{{
    {"pro", "Pro Theme", true, {"pro", "dark", "prodark", "photoshop"}},
    {"proMedium",
     "Pro Medium Gray Theme",
     true,
     {"medium", "promedium", "mediumgray", "promediumgray"}},
    {"proLightGray", "Pro Light Gray Theme", false, {"lightgray", "mediumlight", "prolightgray"}},
    {"proLight", "Pro Light Theme", false, {"light", "prolight", "lightest", "prolightest"}},
    {"studio", "Studio Theme", true, {"studio", "studiodark"}},
    {"studioLight", "Studio Light Theme", false, {"studiolight"}},
    {"classic", "Classic Theme", false, {"classic", "retro", "win2000"}},
    {"adwaita", "Adwaita Light Theme", false, {"adwaita", "gnome", "gnomelight", "adwaitalight"}},
    {"adwaitaDark", "Adwaita Dark Theme", true, {"gnomedark", "adwaitadark"}},
    {"solarizedDark", "Solarized Dark Theme", true, {"solarized", "solarizeddark"}},
    {"breezeLight",
     "Breeze Light Theme",
     false,
     {"kde", "breeze", "plasma", "kdelight", "breezelight", "plasmalight"}},
    {"breezeDark", "Breeze Dark Theme", true, {"kdedark", "breezedark", "plasmadark"}},
    {"softDark", "Soft Dark Theme", true, {"softdark"}},
    {"softLight", "Soft Light Theme", false, {"softlight"}},
}};

// The modulo keeps an out-of-range enum value inside the table by wrapping it round instead of
// reading past the end.
const ThemeRow &row(Theme theme) noexcept {
  return kThemes[static_cast<std::size_t>(theme) % kThemeCount];
}

} // namespace

std::string_view theme_key(Theme theme) noexcept { return row(theme).key; }

std::string_view theme_menu_label(Theme theme) noexcept { return row(theme).label; }

bool theme_is_dark(Theme theme) noexcept { return row(theme).dark; }

// Folds the name, then takes the first row with an equal alias: "Pro (Medium-Gray)" becomes
// "promediumgray" and finds the second row. Keys are not compared themselves, so each one's folded
// form also has to be listed as an alias. Menu labels do not match, since their trailing "Theme"
// is in no alias.
std::optional<Theme> theme_from_name(std::string_view name) {
  std::string folded;
  for (const char c : name)
    if (c != ' ' && c != '-' && c != '_' && c != '(' && c != ')')
      folded += base::ascii_lower(c);
  if (folded.empty())
    return std::nullopt;
  for (std::size_t i = 0; i < kThemes.size(); ++i)
    for (const std::string_view alias : kThemes[i].aliases)
      if (!alias.empty() && alias == folded)
        return static_cast<Theme>(i);
  return std::nullopt;
}

} // namespace ui
