/*
 * Turns the JSON value under the cursor into the display-related preference records and their
 * single choices. The section readers pair a record type with the section's name, while the choice
 * readers pass no name, so the requested type alone selects what they accept. Each function hands
 * the caller's cursor to a shared template and returns its result unchanged, so a failure reaches
 * the caller as the error side of the PrefsResult.
 */
#include "display_readers.hpp"

#include "display_fields.hpp"
#include "section_reader.hpp"

namespace app {

PrefsResult<Cursors> read_cursors(JsonCursor &cursor) {
  // The name and the record type are separate arguments, so a change to one must keep the pair
  // matched.
  return read_section_as<Cursors>(cursor, "cursors");
}

PrefsResult<TransparencyAndGamut> read_transparency_and_gamut(JsonCursor &cursor) {
  return read_section_as<TransparencyAndGamut>(cursor, "transparencyAndGamut");
}

PrefsResult<UnitsAndRulers> read_units_and_rulers(JsonCursor &cursor) {
  return read_section_as<UnitsAndRulers>(cursor, "unitsAndRulers");
}

PrefsResult<GuidesGridAndSlices> read_guides_grid_and_slices(JsonCursor &cursor) {
  return read_section_as<GuidesGridAndSlices>(cursor, "guidesGridAndSlices");
}

PrefsResult<PaintingCursor> read_painting_cursor(JsonCursor &cursor) {
  return read_choice_as<PaintingCursor>(cursor);
}

PrefsResult<OtherCursor> read_other_cursor(JsonCursor &cursor) {
  return read_choice_as<OtherCursor>(cursor);
}

PrefsResult<TransparencyGridSize> read_transparency_grid_size(JsonCursor &cursor) {
  return read_choice_as<TransparencyGridSize>(cursor);
}

PrefsResult<TransparencyGridColors> read_transparency_grid_colors(JsonCursor &cursor) {
  return read_choice_as<TransparencyGridColors>(cursor);
}

PrefsResult<RulerUnit> read_ruler_unit(JsonCursor &cursor) {
  return read_choice_as<RulerUnit>(cursor);
}

PrefsResult<TypeUnit> read_type_unit(JsonCursor &cursor) {
  return read_choice_as<TypeUnit>(cursor);
}

PrefsResult<PointSizeKind> read_point_size_kind(JsonCursor &cursor) {
  return read_choice_as<PointSizeKind>(cursor);
}

PrefsResult<LineStyle> read_line_style(JsonCursor &cursor) {
  return read_choice_as<LineStyle>(cursor);
}

} // namespace app
