/*
 * Lists the names of the built-in brush presets in table order, from a vector filled on the first
 * call.
 */
#include "settings/builtin_brushes.hpp"

#include "builtin_brush_table.hpp"

#include <vector>

namespace settings {

std::span<const std::string> builtin_brush_preset_names() {
  // The static vector lives until the program ends, so the returned span stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const BuiltinBrushRow &row : builtin_brush_rows())
      list.emplace_back(row.name);
    return list;
  }();
  return names;
}

} // namespace settings
