#pragma once
// Horizontal rows that follow the interface direction: items placed side by side from the
// leading edge (the left, or the right in a right-to-left layout), optionally wrapping onto
// further lines between items like words. ImGui lays rows out left to right only, so the kit
// works out each item's place first and draws it there.

#include <span>
#include <vector>

namespace ui {

struct RowSlot {
  float x = 0; // left edge of the item, from the row's left edge
  std::size_t line = 0;
  friend bool operator==(const RowSlot &, const RowSlot &) = default;
};

// Places items of the given widths `gap` apart within `avail` points. Without `wrap` everything
// stays on line 0 (items may run past the far edge); with it an item that would cross the far
// edge starts a new line, unless it is the first of its line.
[[nodiscard]] std::vector<RowSlot> flow_row(std::span<const float> widths, float avail, float gap,
                                            bool rtl, bool wrap);

} // namespace ui
