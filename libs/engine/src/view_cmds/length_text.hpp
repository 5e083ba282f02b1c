#pragma once
// Lengths typed as text ("12.5 mm", "1,5cm", "3\"", "50 %"): a decimal number (a comma counts as
// the decimal point, no exponent) and an optional unit; no unit means pixels.

#include <optional>
#include <string_view>

namespace engine::view_cmds {

enum class LengthUnit { Pixels, Inches, Centimeters, Millimeters, Points, Picas, Percent };

struct Length {
  std::optional<LengthUnit> unit; // none: a bare number, read as pixels
  double value = 0;
};

// A unit name, compared ASCII case-insensitively ("px", "inches", "\"", "centimetre", "%", ...).
std::optional<LengthUnit> parse_length_unit(std::string_view text);

// The length, or none when the text is not one.
std::optional<Length> parse_length_text(std::string_view text);

} // namespace engine::view_cmds
