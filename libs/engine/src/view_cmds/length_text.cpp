/*
 * Splits trimmed text into a leading run of number characters and a unit name, and gives a length
 * only if both parts are understood. parse_decimal judges the number and parse_length_unit looks
 * the rest up in a table; missing unit text is passed on as no unit.
 */
#include "view_cmds/length_text.hpp"

#include "base/ascii.hpp"
#include "settings/unicode_text.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace engine::view_cmds {
namespace {

struct UnitNames {
  LengthUnit unit;
  // Rows with fewer than five names leave the remaining entries empty, and the lookup skips those.
  std::string_view names[5];
};

constexpr UnitNames unit_names[] = {
    {LengthUnit::Pixels, {"px", "pixel", "pixels"}},
    {LengthUnit::Inches, {"in", "inch", "inches", "\""}},
    {LengthUnit::Centimeters, {"cm", "centimeter", "centimeters", "centimetre", "centimetres"}},
    {LengthUnit::Millimeters, {"mm", "millimeter", "millimeters", "millimetre", "millimetres"}},
    {LengthUnit::Points, {"pt", "point", "points"}},
    {LengthUnit::Picas, {"pc", "pica", "picas"}},
    {LengthUnit::Percent, {"%", "percent"}},
};

bool number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.';
}

// An optional sign, then digits with at most one decimal point, at least one digit.
std::optional<double> parse_decimal(std::string text) {
  // The sign is stepped over because std::from_chars does not accept a leading plus; a minus is
  // put back on the result. "-2,5" is read as 2.5 and returned as -2.5.
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  bool point = false;
  bool digit = false;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] == ',' || text[k] == '.') {
      // A second separator of either kind is refused, so "1,234.5" is no number rather than a
      // guess at digit grouping.
      if (point)
        return std::nullopt;
      point = true;
      text[k] = '.';
    } else if (text[k] >= '0' && text[k] <= '9') {
      digit = true;
    } else {
      return std::nullopt; // a sign after the start
    }
  }
  if (!digit)
    return std::nullopt;
  double value = 0;
  const char *first = text.data() + i;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return (i == 1 && text[0] == '-') ? -value : value;
}

} // namespace

std::optional<LengthUnit> parse_length_unit(std::string_view text) {
  for (const UnitNames &row : unit_names)
    for (const std::string_view name : row.names)
      if (!name.empty() && base::ascii_iequals(text, name))
        return row.unit;
  return std::nullopt;
}

std::optional<Length> parse_length_text(std::string_view text) {
  text = settings::trim_unicode_space(text);
  std::size_t split = 0;
  // "1,5cm" splits after three characters into "1,5" and "cm". In "1e3" the run stops at the e,
  // and "e3" then fails as a unit.
  while (split < text.size() && number_char(text[split]))
    ++split;
  const std::optional<double> value = parse_decimal(std::string(text.substr(0, split)));
  if (!value)
    return std::nullopt;
  const std::string_view unit_text = settings::trim_unicode_space(text.substr(split));
  if (unit_text.empty())
    return Length{std::nullopt, *value};
  const std::optional<LengthUnit> unit = parse_length_unit(unit_text);
  if (!unit)
    return std::nullopt;
  return Length{unit, *value};
}

} // namespace engine::view_cmds
