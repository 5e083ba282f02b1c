/*
 * Looks up rows of the fixed menu table and of the quick actions by id, and splits menu paths into
 * names.
 */
#include "editor_ui/menu_table.hpp"

#include <algorithm>

namespace ui {

// Gives the first row with the id, or null.
const MenuTableRow *find_menu_row(std::string_view id) noexcept {
  const auto rows = menu_table();
  const auto it =
      std::find_if(rows.begin(), rows.end(), [&](const MenuTableRow &row) { return row.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

std::span<const engine::WindowCommandRow> quick_actions() noexcept {
  return engine::window_command_rows();
}

const engine::WindowCommandRow *find_quick_action(std::string_view id) noexcept {
  const auto rows = quick_actions();
  const auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const engine::WindowCommandRow &row) { return row.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

// "File>Export" gives "File" and "Export". An empty path gives no names, a trailing '>' adds none,
// and two in a row give an empty name between them.
std::vector<std::string> split_menu_path(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    const auto end = path.find('>');
    names.emplace_back(path.substr(0, end));
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
  }
  return names;
}

} // namespace ui
