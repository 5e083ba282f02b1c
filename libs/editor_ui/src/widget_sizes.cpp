/*
 * Works out sizes for widgets from plain numbers: dialog button dimensions and the dark squares of
 * a checkerboard.
 */
#include "editor_ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

// Counts a partial cell as a whole one: 25 / 8 gives 4. NaN, as from 0 / 0, gives 0, and huge
// results are capped because converting an out-of-range float to int is undefined.
int cell_count(float extent, float cell) {
  const float n = std::ceil(extent / cell);
  if (std::isnan(n))
    return 0;
  if (n >= static_cast<float>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(n);
}

} // namespace

ButtonSize dialog_button_size(float text_width, float min_width, std::optional<float> height,
                              bool pill) noexcept {
  const float natural = text_width + 28.0f;
  // The minimum only widens: text 60 needs 88, so a minimum of 80 has no effect. NaN is tested
  // apart because std::max would return it.
  const float width = std::isnan(min_width) ? natural : std::max(min_width, natural);
  return {width, height.value_or(pill ? 28.0f : 30.0f)};
}

std::vector<Rect> checkerboard_dark_cells(Rect rect, float cell) {
  std::vector<Rect> cells;
  const int columns = cell_count(rect.width(), cell);
  const int rows = cell_count(rect.height(), cell);
  if (columns <= 0 || rows <= 0)
    return cells;
  for (int i = 0; i < rows; ++i)
    for (int j = (i % 2 == 0) ? 1 : 0; j < columns; j += 2) {
      const Rect c{rect.x0 + static_cast<float>(j) * cell, rect.y0 + static_cast<float>(i) * cell,
                   std::min(rect.x1, rect.x0 + static_cast<float>(j + 1) * cell),
                   std::min(rect.y1, rect.y0 + static_cast<float>(i + 1) * cell)};
      cells.push_back(c);
    }
  return cells;
}

} // namespace ui
