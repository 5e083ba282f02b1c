/*
 * Lays out and draws the title bar's workspace chooser, command search button and appearance
 * button, and returns the horizontal span in use. workspace_switcher works out the free room after
 * the caption buttons, brand mark and menu bar, switcher_fit decides which controls that room
 * holds, and switcher_controls places them from the leading edge. Right-to-left layouts run the
 * same steps mirrored. User choices leave through optional callbacks in the input, each tested
 * before it is called.
 */
#include "editor_ui/workspace_switcher.hpp"

#include "editor_ui/combo.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/palette.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace ui {

using namespace detail;

namespace {

constexpr float kGap = 6, kButton = 28;

struct ThemeRow {
  std::string_view key, name;
};
// A theme id is an index into this table. The light and dark groups below and theme_display_name
// rely on the positions, so inserting or reordering rows means renumbering the groups.
constexpr std::array<ThemeRow, 14> kThemes = {{
    {"pro", "Pro (Dark)"},
    {"proMedium", "Pro (Medium Gray)"},
    {"proLightGray", "Pro (Light Gray)"},
    {"proLight", "Pro (Light)"},
    {"studio", "Studio (Dark)"},
    {"studioLight", "Studio (Light)"},
    {"classic", "Classic"},
    {"adwaita", "Adwaita (Light)"},
    {"adwaitaDark", "Adwaita (Dark)"},
    {"solarizedDark", "Solarized Dark"},
    {"breezeLight", "Breeze Light"},
    {"breezeDark", "Breeze Dark"},
    {"softDark", "Soft Dark"},
    {"softLight", "Soft Light"},
}};
// The order here is the order in the menu. Between them the two groups list each of the 14 ids
// once.
constexpr std::array<int, 7> kLightGroup = {3, 2, 5, 6, 7, 10, 13};
constexpr std::array<int, 7> kDarkGroup = {1, 0, 4, 9, 8, 11, 12};

std::string_view mode_icon(int mode) { return mode == 1 ? "moon" : mode == 2 ? "sun" : "monitor"; }

// Lists favourite themes, light before dark, with separators only where there is something to
// divide. The settings button closes the popup explicitly because a plain ImGui button does not,
// whereas a Selectable does so by default.
void appearance_menu(const WorkspaceSwitcherInput &in) {
  if (ImGui::Button(std::string(tr("Appearance Settings…")).c_str())) {
    if (in.open_appearance_settings)
      in.open_appearance_settings();
    ImGui::CloseCurrentPopup();
  }
  const AppearanceMenuThemes themes = appearance_menu_themes(in.favourite_themes);
  const auto items = [&](const std::vector<int> &ids) {
    for (const int id : ids)
      if (ImGui::Selectable(std::string(tr(theme_display_name(id))).c_str(),
                            id == in.current_theme) &&
          in.set_theme)
        in.set_theme(id);
  };
  if (!themes.light.empty() || !themes.dark.empty())
    ImGui::Separator();
  items(themes.light);
  if (!themes.light.empty() && !themes.dark.empty())
    ImGui::Separator();
  items(themes.dark);
}

// The controls of the switcher area, placed from its leading edge; answers the far end drawn.
float switcher_controls(const WorkspaceSwitcherInput &in, float lead, float available, float y,
                        float height) {
  const SwitcherFit fit = switcher_fit(available);
  const float dir = in.rtl ? -1.0f : 1.0f;
  float x = lead;
  // Returns the left edge for a control and moves the cursor past it and the gap. From 300 with
  // width 130, left-to-right gives 300 and moves on to 436; right-to-left gives 170 and moves on
  // to 164.
  const auto place = [&](float width) {
    const float left = in.rtl ? x - width : x;
    x += dir * (width + kGap);
    return left;
  };
  float far = lead;
  if (fit.chooser_width) {
    const float left = place(*fit.chooser_width);
    ImGui::SetCursorScreenPos(v2(left, y + (height - ImGui::GetFrameHeight()) / 2));
    static const std::vector<ChoiceItem> kItems = [] {
      std::vector<ChoiceItem> items;
      for (const std::string_view name : kBuiltinWorkspaces)
        items.push_back({name, name});
      return items;
    }();
    // The combo works on a copy, so the input stays unchanged and the new name goes out through
    // apply_workspace when a change is reported.
    std::string current = in.current_workspace;
    if (!combo_choice("workspace", current, kItems, *fit.chooser_width, false).changes.empty() &&
        in.apply_workspace)
      in.apply_workspace(current);
    far = in.rtl ? left : left + *fit.chooser_width;
  }
  const float button_y = y + (height - kButton) / 2;
  if (fit.search) {
    const float left = place(kButton);
    ImGui::SetCursorScreenPos(v2(left, button_y));
    std::string tip(tr("Search commands"));
    if (!in.search_shortcut.empty())
      tip += " (" + in.search_shortcut + ")";
    if (icon_button_selected("##command-search", "search", kButton, 15, tip, in.palette_open)
            .clicked &&
        in.toggle_palette)
      in.toggle_palette();
    far = in.rtl ? left : left + kButton;
  }
  if (fit.appearance) {
    const float left = place(kButton);
    ImGui::SetCursorScreenPos(v2(left, button_y));
    const std::string tip = std::string(tr("Appearance Mode")) + ": " +
                            std::string(tr(appearance_mode_label(in.appearance_mode)));
    const Response r = icon_button_selected("##appearance-mode", mode_icon(in.appearance_mode),
                                            kButton, 15, tip, false);
    if (r.clicked && in.set_appearance_mode)
      in.set_appearance_mode(next_appearance_mode(in.appearance_mode));
    // This tests the last submitted item, so nothing that submits an item may come between the
    // icon button and this line.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
      ImGui::OpenPopup("##appearance-menu");
    if (ImGui::BeginPopup("##appearance-menu")) {
      appearance_menu(in);
      ImGui::EndPopup();
    }
    far = in.rtl ? left : left + kButton;
  }
  return far;
}

} // namespace

// Below 90 nothing fits, from 90 the chooser, from 124 also search, from 158 also appearance. Each
// button takes 34 with its gap. At 158 the chooser would get 158 - 6 - 68 = 84 and is raised to
// 90, and 90 + 34 + 34 fills the 158 exactly. At 200 it gets 126, and from 204 it stays at 130.
SwitcherFit switcher_fit(float w) noexcept {
  SwitcherFit fit;
  if (w < 90)
    return fit;
  const float room = w >= 158 ? 68.0f : w >= 124 ? 34.0f : 0.0f;
  fit.chooser_width = std::clamp(w - kGap - room, 90.0f, 130.0f);
  fit.search = w >= 124;
  fit.appearance = w >= 158;
  return fit;
}

// Cycles auto (0), light (2), dark (1) and back to auto.
int next_appearance_mode(int mode) noexcept { return mode == 0 ? 2 : mode == 1 ? 0 : 1; }

std::string_view appearance_mode_value(int mode) noexcept {
  return mode == 1 ? "dark" : mode == 2 ? "light" : "auto";
}

std::string_view appearance_mode_label(int mode) noexcept {
  return mode == 1 ? "Dark" : mode == 2 ? "Light" : "Auto";
}

// Favourites match by exact key. Looping over the group rather than the favourites keeps the menu
// order fixed, drops unknown keys and shows a repeated favourite once.
AppearanceMenuThemes appearance_menu_themes(const std::vector<std::string> &favourites) {
  const auto pick = [&](std::span<const int> group) {
    std::vector<int> out;
    for (const int id : group)
      if (std::find(favourites.begin(), favourites.end(),
                    kThemes[static_cast<std::size_t>(id)].key) != favourites.end())
        out.push_back(id);
    return out;
  };
  return {pick(kLightGroup), pick(kDarkGroup)};
}

// An id outside the table gives an empty name instead of reading past the array.
std::string_view theme_display_name(int theme_id) noexcept {
  return theme_id >= 0 && theme_id < static_cast<int>(kThemes.size())
             ? kThemes[static_cast<std::size_t>(theme_id)].name
             : std::string_view();
}

UsedSpan workspace_switcher(const WorkspaceSwitcherInput &in) {
  const Rect &a = in.title;
  const float dir = in.rtl ? -1.0f : 1.0f;
  float x = in.rtl ? a.x1 : a.x0;
  // Room for the caption buttons on the leading side, rounded to 1/32 point.
  if (const float reserve = in.rtl ? in.right_reserve : in.left_reserve; reserve > 0)
    x += dir * std::round((reserve + 4) * 32) / 32;
  // The mark's width is consumed even when there is no texture, so the layout does not shift
  // between the two cases.
  if (!in.no_brand_mark) {
    const float side = in.pill ? 18.0f : 20.0f;
    const float left = in.rtl ? x - side : x;
    const float top = (a.y0 + a.y1) / 2 - side / 2;
    if (in.brand_texture)
      ImGui::GetWindowDrawList()->AddImage(in.brand_texture, v2(left, top),
                                           v2(left + side, top + side));
    x += dir * (side + kGap);
  }
  // The menu bar callback receives its starting x, and its return value is taken as the place
  // where the menus end.
  const float start = in.in_window_menu_bar ? in.in_window_menu_bar(x) : x;
  float lead = 0, available = 0;
  if (!in.rtl) {
    // Clamping the lead to the end keeps the room from going negative. With a title from 0 to
    // 1000, a right reserve of 138 and menus ending at 300, the end is 858, the lead 316 and the
    // room 542.
    const float end = in.right_reserve > 0 ? a.x1 - in.right_reserve - 4 : a.x1;
    lead = std::min(start + 16, end);
    available = end - lead;
  } else {
    const float begin = in.left_reserve > 0 ? a.x0 + in.left_reserve + 4 : a.x0;
    lead = std::max(start - 16, begin);
    available = lead - begin;
  }
  const float far = switcher_controls(in, lead, available, a.y0, a.y1 - a.y0);
  if (far == lead) // nothing fitted: the span ends where the leading items ended
    return {start, start};
  // The span is given left edge first, so right-to-left swaps the two ends.
  return in.rtl ? UsedSpan{far, start} : UsedSpan{start, far};
}

} // namespace ui
