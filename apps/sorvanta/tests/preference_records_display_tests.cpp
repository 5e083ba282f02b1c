// The typed cursor, transparency, units and guides records and their readers.

#include "preference_records_support.hpp"

#include "preferences/display_fields.hpp"
#include "preferences/display_readers.hpp"

#include "settings/preferences.hpp"

namespace {

using namespace app;
using prefs_testing::read_text;

// Holds the typed display records against the settings tables they mirror, and then reads them
// from JSON text. The first test compares each record with its section and each enum with the
// names its field allows, so a change on one side alone fails here. The others pass text through
// read_text to one reader at a time and check the values given, the defaults for what was left out
// and the errors. The readers check shape and choice names but leave the meaning of colours and
// ranges to the code that uses the record.
TEST(DisplayRecords, MatchTheirTables) {
  using settings::section_type;
  prefs_testing::expect_matches_table<Cursors>(*section_type("cursors"));
  prefs_testing::expect_matches_table<TransparencyAndGamut>(*section_type("transparencyAndGamut"));
  prefs_testing::expect_matches_table<UnitsAndRulers>(*section_type("unitsAndRulers"));
  prefs_testing::expect_matches_table<GuidesGridAndSlices>(*section_type("guidesGridAndSlices"));

  using prefs_testing::expect_choice_names;
  // section_type returns a pointer that is dereferenced at once, so each name here must be a
  // section of the tables.
  const settings::Type &transparency = *section_type("transparencyAndGamut");
  const settings::Type &units = *section_type("unitsAndRulers");
  const settings::Type &guides = *section_type("guidesGridAndSlices");
  expect_choice_names<PaintingCursor>(*section_type("cursors"), "painting");
  expect_choice_names<OtherCursor>(*section_type("cursors"), "other");
  expect_choice_names<TransparencyGridSize>(transparency, "gridSize");
  expect_choice_names<TransparencyGridColors>(transparency, "gridColors");
  expect_choice_names<RulerUnit>(units, "rulers");
  // RulerUnit serves both the rulers and the grid, so the two tables must allow the same names. A
  // unit added to one of them has to be added to the other and to the enum.
  expect_choice_names<RulerUnit>(guides, "gridUnit");
  expect_choice_names<TypeUnit>(units, "typeUnits");
  expect_choice_names<PointSizeKind>(units, "pointSize");
  // LineStyle is shared in the same way by guides and grid.
  expect_choice_names<LineStyle>(guides, "guideStyle");
  expect_choice_names<LineStyle>(guides, "gridStyle");
}

TEST(DisplayRecords, ReadersGiveTypedValues) {
  // A record may also be written as an array, read by position: "inches" goes to rulers and "mm"
  // to the type units. The fields after the end of the array take their defaults, such as the
  // column width of 180.
  const auto units = read_text(read_units_and_rulers, R"(["inches", "mm"])");
  ASSERT_TRUE(units);
  EXPECT_EQ(units->rulers, RulerUnit::Inches);
  EXPECT_EQ(units->type_units, TypeUnit::Mm);
  EXPECT_EQ(units->column_width, 180.0);
  EXPECT_EQ(units->point_size, PointSizeKind::PostScript);
  // The object form finds the field by key, so later fields can be set without the earlier ones.
  EXPECT_EQ(read_text(read_units_and_rulers, R"({"columnWidth": 200})")->column_width, 200.0);

  const auto guides = read_text(read_guides_grid_and_slices, R"({"gridUnit": "percent"})");
  ASSERT_TRUE(guides);
  EXPECT_EQ(guides->grid_unit, RulerUnit::Percent);
  EXPECT_EQ(guides->guide_color, "#4affff");
  EXPECT_EQ(guides->subdivisions, 4u);
  EXPECT_TRUE(guides->show_slice_numbers);

  // A choice may be an object with the name as its key and null as its value. The colour strings
  // and the opacity of 250 come back exactly as written, because the reader neither parses colours
  // nor limits the percentage.
  const auto transparency =
      read_text(read_transparency_and_gamut,
                R"({"gridSize": {"large": null}, "customLight": "not a colour",
                                          "customDark": "", "gamutWarningOpacity": 250})");
  ASSERT_TRUE(transparency);
  EXPECT_EQ(transparency->grid_size, TransparencyGridSize::Large);
  EXPECT_EQ(transparency->grid_colors, TransparencyGridColors::Light);
  EXPECT_EQ(transparency->custom_light, "not a colour");
  EXPECT_EQ(transparency->custom_dark, "");
  EXPECT_EQ(transparency->gamut_warning_opacity, 250u);

  // "gridSize" is not a cursor field. It is skipped without an error and the known "other" is
  // still read.
  const auto cursors = read_text(read_cursors, R"({"gridSize": "small", "other": "precise"})");
  ASSERT_TRUE(cursors);
  EXPECT_EQ(cursors->painting, PaintingCursor::NormalTip);
  EXPECT_EQ(cursors->other, OtherCursor::Precise);
  EXPECT_EQ(cursors->brush_preview_color, "#ff0000");
}

// Runs each choice reader alone, with names written both as plain strings and in the object form
// with null.
TEST(DisplayRecords, ChoiceReaders) {
  EXPECT_EQ(read_text(read_painting_cursor, R"("fullSizeTip")").value(),
            PaintingCursor::FullSizeTip);
  EXPECT_EQ(read_text(read_other_cursor, R"({"standard": null})").value(), OtherCursor::Standard);
  EXPECT_EQ(read_text(read_transparency_grid_size, R"("none")").value(),
            TransparencyGridSize::None);
  EXPECT_EQ(read_text(read_transparency_grid_colors, R"("custom")").value(),
            TransparencyGridColors::Custom);
  EXPECT_EQ(read_text(read_ruler_unit, R"("picas")").value(), RulerUnit::Picas);
  EXPECT_EQ(read_text(read_type_unit, R"("pixels")").value(), TypeUnit::Pixels);
  EXPECT_EQ(read_text(read_point_size_kind, R"("traditional")").value(),
            PointSizeKind::Traditional);
  EXPECT_EQ(read_text(read_line_style, R"({"dashedLines": null})").value(), LineStyle::DashedLines);

  // Names are matched by case, so "Medium" is unknown although "medium" exists.
  const auto unknown = read_text(read_transparency_grid_size, R"("Medium")");
  ASSERT_FALSE(unknown);
  // Only the beginning is compared, so more text may follow the list of names.
  EXPECT_TRUE(unknown.error().text.starts_with(
      "unknown variant `Medium`, expected one of `none`, `small`, `medium`, `large`"))
      << unknown.error().text;
  // A bare null is an error and does not stand for the default choice.
  EXPECT_FALSE(read_text(read_line_style, "null"));
}

} // namespace
