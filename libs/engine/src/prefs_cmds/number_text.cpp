/*
 * Turns numbers into short text and ruler unit names into positions. Both functions are pure,
 * sharing no state and needing no call order.
 */
#include "prefs_cmds/number_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::prefs {

std::string format_number_trimmed(double x, unsigned decimals) {
  if (std::isnan(x))
    return "NaN";
  if (std::isinf(x))
    return x < 0 ? "-inf" : "inf";
  const double scale = std::pow(10.0, static_cast<double>(decimals));
  // With 2 decimals, 0.125 becomes 12.5, rounds to 13 and gives 0.13.
  double y = std::round(x * scale) / scale;
  // Negative zero compares equal to 0.0, so this drops its sign: -0.001 at 2 decimals would
  // otherwise print as "-0".
  if (y == 0.0)
    y = 0.0;
  std::string text = fmt::format("{:.{}f}", y, decimals);
  // Without this test, 100 at 0 decimals would be trimmed to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    while (text.back() == '.')
      text.pop_back();
  }
  return text;
}

std::optional<std::size_t> parse_ruler_unit(std::string_view text) noexcept {
  constexpr std::array<std::string_view, 7> units = {"pixels", "inches", "cm",     "mm",
                                                     "points", "picas",  "percent"};
  const auto found = std::find(units.begin(), units.end(), text);
  if (found == units.end())
    return std::nullopt;
  return static_cast<std::size_t>(found - units.begin());
}

} // namespace engine::prefs
