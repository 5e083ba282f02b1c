#pragma once
// Character and paragraph styles: how the text of a type layer looks. Every character run
// carries a complete CharStyle and every paragraph run a complete ParagraphStyle. Lengths are in
// points, tracking and kerning in thousandths of an em, scales are factors (1 = 100 %).
//
// Default-constructed records are the default styles; the JSON form is in
// doc/text_style_json.hpp.

#include "doc/color.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {

enum class TextAlign : std::uint8_t {
  Left,
  Center,
  Right,
  JustifyLeft,
  JustifyCenter,
  JustifyRight,
  JustifyAll
};
enum class TextDirection : std::uint8_t { Auto, Ltr, Rtl };
enum class KerningMode : std::uint8_t { Metrics, Optical, Off };
enum class CapsMode : std::uint8_t { Normal, SmallCaps, AllCaps };

// The variant names of the JSON form, indexed by the stored value.
inline constexpr std::array<std::string_view, 7> text_align_names{
    "Left", "Center", "Right", "JustifyLeft", "JustifyCenter", "JustifyRight", "JustifyAll"};
inline constexpr std::array<std::string_view, 3> text_direction_names{"Auto", "Ltr", "Rtl"};
inline constexpr std::array<std::string_view, 3> kerning_mode_names{"Metrics", "Optical", "Off"};
inline constexpr std::array<std::string_view, 3> caps_mode_names{"Normal", "SmallCaps", "AllCaps"};

struct FontFeature {
  std::string tag;         // OpenType feature tag such as "liga"
  std::uint16_t value = 0; // 0 off, 1 on, higher picks alternates
  friend bool operator==(const FontFeature &, const FontFeature &) = default;
};

struct FontVariation {
  std::string axis; // axis tag such as "wght"
  float value = 0;
  friend bool operator==(const FontVariation &, const FontVariation &) = default;
};

struct CharStyle {
  std::string font_family;
  std::string font_style;
  std::optional<std::string> postscript_name;
  std::uint16_t weight = 400;
  bool italic = false;
  float size_pt = 12;
  Color color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1};
  float tracking = 0;
  std::optional<float> leading_pt; // absent: auto leading
  float baseline_shift_pt = 0;
  float horizontal_scale = 1;
  float vertical_scale = 1;
  bool underline = false;
  bool strikethrough = false;
  bool faux_bold = false;
  bool faux_italic = false;
  KerningMode kerning = KerningMode::Metrics;
  float kern = 0;
  CapsMode caps = CapsMode::Normal;
  bool ligatures = true;
  bool discretionary_ligatures = false;
  std::vector<FontFeature> features;
  std::vector<FontVariation> variations;
  std::optional<std::string> language;
  std::optional<std::uint32_t> style_sheet; // named character style id
  friend bool operator==(const CharStyle &, const CharStyle &) = default;
};

struct ParagraphStyle {
  TextAlign align = TextAlign::Left;
  float first_line_indent_pt = 0;
  float start_indent_pt = 0;
  float end_indent_pt = 0;
  float space_before_pt = 0;
  float space_after_pt = 0;
  float auto_leading = 1.2f;
  TextDirection direction = TextDirection::Auto;
  bool hyphenate = false;
  std::optional<std::uint32_t> style_sheet; // named paragraph style id; 0 is the basic style
  friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

// A run covers `len` bytes of the text's UTF-8 encoding, following the runs before it.
struct TextRun {
  std::uint64_t len = 0;
  CharStyle style;
  friend bool operator==(const TextRun &, const TextRun &) = default;
};

struct ParagraphRun {
  std::uint64_t len = 0;
  ParagraphStyle style;
  friend bool operator==(const ParagraphRun &, const ParagraphRun &) = default;
};

} // namespace doc
