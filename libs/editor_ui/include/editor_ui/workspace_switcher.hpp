#pragma once
// The title area's own contents, drawn from the leading edge of the interface direction: room
// for the caption buttons on that side, the brand mark, the in-window menu bar when the window
// has no native one, the workspace chooser, the command-search button and the appearance-mode
// button with its theme menu. The switcher reports the span it used so that the title bar keeps
// its drag area and title clear of it. What the controls change is handed back through the
// input's callbacks; the switcher keeps no state of its own.

#include "editor_ui/widgets.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::array<std::string_view, 6> kBuiltinWorkspaces = {
    "Essentials", "Photography", "Painting", "Graphic and Web", "Pixel Art", "Motion"};

// Which controls fit into a switcher area W points wide.
struct SwitcherFit {
  std::optional<float> chooser_width; // the workspace chooser, when W >= 90
  bool search = false;                // W >= 124
  bool appearance = false;            // W >= 158
};
[[nodiscard]] SwitcherFit switcher_fit(float available) noexcept;

// Appearance modes 0 auto, 1 dark, 2 light; a click walks dark, auto, light, dark.
[[nodiscard]] int next_appearance_mode(int mode) noexcept;
[[nodiscard]] std::string_view appearance_mode_value(int mode) noexcept; // "auto", "dark", "light"
[[nodiscard]] std::string_view appearance_mode_label(int mode) noexcept; // "Auto", ...

// The appearance menu's theme entries (theme ids): the favourite themes of the light group
// and of the dark group, each in its group's fixed order.
struct AppearanceMenuThemes {
  std::vector<int> light, dark;
};
[[nodiscard]] AppearanceMenuThemes
appearance_menu_themes(const std::vector<std::string> &favourites);
// "Pro (Dark)" ... "Soft Light" (English; translated when shown).
[[nodiscard]] std::string_view theme_display_name(int theme_id) noexcept;

struct WorkspaceSwitcherInput {
  bool rtl = false;
  float left_reserve = 0, right_reserve = 0; // room kept for the caption buttons
  bool no_brand_mark = false;
  bool pill = false;
  Rect title;                    // the title bar's inner area
  void *brand_texture = nullptr; // the uploaded brand mark; none paints nothing in its square
  std::string current_workspace;
  bool palette_open = false;
  int appearance_mode = 0;
  std::vector<std::string> favourite_themes; // theme keys
  int current_theme = 0;
  std::string search_shortcut; // "edit.search"'s shortcut for the tooltip, empty when none
  // The in-window menu bar drawn from x (only when the window has no native menu bar); answers
  // the x where it ended.
  std::function<float(float x)> in_window_menu_bar;
  std::function<void(const std::string &name)> apply_workspace;
  std::function<void()> toggle_palette;
  std::function<void(int mode)> set_appearance_mode;
  std::function<void(int theme_id)> set_theme;
  std::function<void()> open_appearance_settings;
};

struct UsedSpan {
  float x0 = 0, x1 = 0;
};

// Draws into the current window at the title area and answers the span it used.
UsedSpan workspace_switcher(const WorkspaceSwitcherInput &in);

} // namespace ui
