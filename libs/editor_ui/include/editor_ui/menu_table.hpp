#pragma once
// The editor's menus as data: the menu table (every item of the window's menus, separators
// included, in display order) and the quick actions (the window's own commands of the engine's
// shortcut tables, engine/window_command_rows.hpp, which stand in no menu row or give a few
// menu items their default shortcut). Both are constant and never written; readers scan them
// in order, and a lookup by id takes the first row whose id equals it byte for byte.
//
// A path is the menu names joined by '>', outermost first ("Layer>Smart Objects>Stack Mode").
// Labels are the English texts shown before translation; a label may end in "…" (U+2026). A
// separator row has "---" as its label and id and no shortcut. Shortcuts are in the shortcut
// notation ("Cmd+Alt+Shift+O"); empty: none.

#include "engine/window_command_rows.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kMenuSeparator = "---";

struct MenuTableRow {
  std::string_view path;
  std::string_view label;
  std::string_view shortcut;
  std::string_view id;
};

[[nodiscard]] std::span<const MenuTableRow> menu_table() noexcept;
[[nodiscard]] std::span<const engine::WindowCommandRow> quick_actions() noexcept;

// The first row with the id, or null.
[[nodiscard]] const MenuTableRow *find_menu_row(std::string_view id) noexcept;
[[nodiscard]] const engine::WindowCommandRow *find_quick_action(std::string_view id) noexcept;

[[nodiscard]] constexpr bool is_separator(const MenuTableRow &row) noexcept {
  return row.id == kMenuSeparator && row.label == kMenuSeparator;
}

// The path's menu names, outermost first; none for an empty path.
[[nodiscard]] std::vector<std::string> split_menu_path(std::string_view path);

} // namespace ui
