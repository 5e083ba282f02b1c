/*
 * Places items of given widths along a line, wrapping and mirroring on request, and returns one
 * slot per item in input order.
 */
#include "editor_ui/row_flow.hpp"

namespace ui {

std::vector<RowSlot> flow_row(std::span<const float> widths, float avail, float gap, bool rtl,
                              bool wrap) {
  std::vector<RowSlot> slots;
  slots.reserve(widths.size());
  std::size_t line = 0;
  float used = 0; // from the leading edge, including the item's gap
  bool line_empty = true;
  for (const float w : widths) {
    float start = line_empty ? 0 : used + gap;
    // An item alone on its line never wraps, even if too wide. Three items of 40 with a gap of 10
    // in 100 start at 0, 50 and, on the next line, 0.
    if (wrap && !line_empty && start + w > avail) {
      ++line;
      start = 0;
    }
    // Right-to-left mirrors only the result; used stays measured from the leading edge. The first
    // item of 40 in 100 lands at 60.
    slots.push_back({rtl ? avail - start - w : start, line});
    used = start + w;
    line_empty = false;
  }
  return slots;
}

} // namespace ui
