#pragma once
// The "cursors", "transparencyAndGamut", "unitsAndRulers" and "guidesGridAndSlices" sections of
// preferences.json: how the canvas is drawn and measured. Each record starts at the defaults a
// missing key reads as. Colours are texts held as written ("#" and six hex digits by default).

#include "app/prefs/choice.hpp"

#include <cstdint>
#include <string>

namespace app {

enum class PaintingCursor : std::uint8_t { Standard, Precise, NormalTip, FullSizeTip };
enum class OtherCursor : std::uint8_t { Standard, Precise };
enum class TransparencyGridSize : std::uint8_t { None, Small, Medium, Large };
enum class TransparencyGridColors : std::uint8_t {
  Light,
  Medium,
  Dark,
  Red,
  Orange,
  Green,
  Blue,
  Purple,
  Custom
};
enum class RulerUnit : std::uint8_t { Pixels, Inches, Cm, Mm, Points, Picas, Percent };
enum class TypeUnit : std::uint8_t { Points, Pixels, Mm };
// PostScript: 72 points per inch; traditional: 72.27.
enum class PointSizeKind : std::uint8_t { PostScript, Traditional };
enum class LineStyle : std::uint8_t { Lines, DashedLines, Dots };

template <> struct ChoiceNames<PaintingCursor> {
  static constexpr std::array<std::string_view, 4> names{"standard", "precise", "normalTip",
                                                         "fullSizeTip"};
};
template <> struct ChoiceNames<OtherCursor> {
  static constexpr std::array<std::string_view, 2> names{"standard", "precise"};
};
template <> struct ChoiceNames<TransparencyGridSize> {
  static constexpr std::array<std::string_view, 4> names{"none", "small", "medium", "large"};
};
template <> struct ChoiceNames<TransparencyGridColors> {
  static constexpr std::array<std::string_view, 9> names{
      "light", "medium", "dark", "red", "orange", "green", "blue", "purple", "custom"};
};
template <> struct ChoiceNames<RulerUnit> {
  static constexpr std::array<std::string_view, 7> names{"pixels", "inches", "cm",     "mm",
                                                         "points", "picas",  "percent"};
};
template <> struct ChoiceNames<TypeUnit> {
  static constexpr std::array<std::string_view, 3> names{"points", "pixels", "mm"};
};
template <> struct ChoiceNames<PointSizeKind> {
  static constexpr std::array<std::string_view, 2> names{"postScript", "traditional"};
};
template <> struct ChoiceNames<LineStyle> {
  static constexpr std::array<std::string_view, 3> names{"lines", "dashedLines", "dots"};
};

struct Cursors {
  PaintingCursor painting = PaintingCursor::NormalTip;
  bool show_crosshair_in_brush_tip = false;
  bool show_only_crosshair_while_painting = false;
  OtherCursor other = OtherCursor::Standard;
  std::string brush_preview_color = "#ff0000";
};

struct TransparencyAndGamut {
  TransparencyGridSize grid_size = TransparencyGridSize::Medium;
  TransparencyGridColors grid_colors = TransparencyGridColors::Light; // custom: the next two
  std::string custom_light = "#ffffff";
  std::string custom_dark = "#cccccc";
  std::string gamut_warning_color = "#808080";
  std::uint32_t gamut_warning_opacity = 100; // percent
};

// The four measures are plain numbers; their users settle what they are measured in.
struct UnitsAndRulers {
  RulerUnit rulers = RulerUnit::Pixels;
  TypeUnit type_units = TypeUnit::Points;
  double column_width = 180.0;
  double gutter = 12.0;
  double print_resolution = 300.0;
  double screen_resolution = 72.0;
  PointSizeKind point_size = PointSizeKind::PostScript;
  bool show_rulers = false;
};

struct GuidesGridAndSlices {
  std::string guide_color = "#4affff";
  LineStyle guide_style = LineStyle::Lines;
  std::string smart_guide_color = "#ff00ff";
  std::string grid_color = "#8c8c8c";
  LineStyle grid_style = LineStyle::Lines;
  double gridline_every = 1.0; // in `grid_unit`
  RulerUnit grid_unit = RulerUnit::Inches;
  std::uint32_t subdivisions = 4; // between two grid lines
  std::string slice_color = "#38b5ff";
  bool show_slice_numbers = true;
};

} // namespace app
