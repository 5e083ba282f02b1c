/*
 * Pairs the JSON keys of four preference records with the members that hold their values, as
 * compile-time tuples in specialisations of RecordFields. Since the array forms go by position,
 * moving or inserting an entry shifts the meaning of the values after it. preference_pass.cpp
 * looks some of these keys up by the same spelling, so a key renamed here has to change there too.
 */
#pragma once
// The keys of the cursor, transparency, units and guides records, in declaration order (the
// order of their array forms).

#include "record_codec.hpp"

#include "app/prefs/display_prefs.hpp"

namespace app {

template <> struct RecordFields<Cursors> {
  static constexpr auto fields = std::tuple{
      field("painting", &Cursors::painting),
      field("showCrosshairInBrushTip", &Cursors::show_crosshair_in_brush_tip),
      field("showOnlyCrosshairWhilePainting", &Cursors::show_only_crosshair_while_painting),
      field("other", &Cursors::other),
      field("brushPreviewColor", &Cursors::brush_preview_color),
  };
};

// canvas_display_settings reads these six keys by name. For gridSize it knows "none", "small" and
// "large", and other text gives a checker size of 8.
template <> struct RecordFields<TransparencyAndGamut> {
  static constexpr auto fields = std::tuple{
      field("gridSize", &TransparencyAndGamut::grid_size),
      field("gridColors", &TransparencyAndGamut::grid_colors),
      field("customLight", &TransparencyAndGamut::custom_light),
      field("customDark", &TransparencyAndGamut::custom_dark),
      field("gamutWarningColor", &TransparencyAndGamut::gamut_warning_color),
      field("gamutWarningOpacity", &TransparencyAndGamut::gamut_warning_opacity),
  };
};

// Of these, preference_readings takes showRulers, with false for a missing key, and sync_rulers
// passes a change on to rulers_visible.
template <> struct RecordFields<UnitsAndRulers> {
  static constexpr auto fields = std::tuple{
      field("rulers", &UnitsAndRulers::rulers),
      field("typeUnits", &UnitsAndRulers::type_units),
      field("columnWidth", &UnitsAndRulers::column_width),
      field("gutter", &UnitsAndRulers::gutter),
      field("printResolution", &UnitsAndRulers::print_resolution),
      field("screenResolution", &UnitsAndRulers::screen_resolution),
      field("pointSize", &UnitsAndRulers::point_size),
      field("showRulers", &UnitsAndRulers::show_rulers),
  };
};

// gridColor and gridStyle are separate from the gridSize and gridColors of TransparencyAndGamut,
// which set the transparency checker.
template <> struct RecordFields<GuidesGridAndSlices> {
  static constexpr auto fields = std::tuple{
      field("guideColor", &GuidesGridAndSlices::guide_color),
      field("guideStyle", &GuidesGridAndSlices::guide_style),
      field("smartGuideColor", &GuidesGridAndSlices::smart_guide_color),
      field("gridColor", &GuidesGridAndSlices::grid_color),
      field("gridStyle", &GuidesGridAndSlices::grid_style),
      field("gridlineEvery", &GuidesGridAndSlices::gridline_every),
      field("gridUnit", &GuidesGridAndSlices::grid_unit),
      field("subdivisions", &GuidesGridAndSlices::subdivisions),
      field("sliceColor", &GuidesGridAndSlices::slice_color),
      field("showSliceNumbers", &GuidesGridAndSlices::show_slice_numbers),
  };
};

} // namespace app
