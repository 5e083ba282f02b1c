#pragma once
// The readers of the cursor, transparency, units and guides sections and of their choices,
// each from the cursor positioned at the value.

#include "json_cursor.hpp"

#include "app/prefs/display_prefs.hpp"

namespace app {

[[nodiscard]] PrefsResult<Cursors> read_cursors(JsonCursor &cursor);
[[nodiscard]] PrefsResult<TransparencyAndGamut> read_transparency_and_gamut(JsonCursor &cursor);
[[nodiscard]] PrefsResult<UnitsAndRulers> read_units_and_rulers(JsonCursor &cursor);
[[nodiscard]] PrefsResult<GuidesGridAndSlices> read_guides_grid_and_slices(JsonCursor &cursor);

[[nodiscard]] PrefsResult<PaintingCursor> read_painting_cursor(JsonCursor &cursor);
[[nodiscard]] PrefsResult<OtherCursor> read_other_cursor(JsonCursor &cursor);
[[nodiscard]] PrefsResult<TransparencyGridSize> read_transparency_grid_size(JsonCursor &cursor);
[[nodiscard]] PrefsResult<TransparencyGridColors> read_transparency_grid_colors(JsonCursor &cursor);
[[nodiscard]] PrefsResult<RulerUnit> read_ruler_unit(JsonCursor &cursor);
[[nodiscard]] PrefsResult<TypeUnit> read_type_unit(JsonCursor &cursor);
[[nodiscard]] PrefsResult<PointSizeKind> read_point_size_kind(JsonCursor &cursor);
[[nodiscard]] PrefsResult<LineStyle> read_line_style(JsonCursor &cursor);

} // namespace app
