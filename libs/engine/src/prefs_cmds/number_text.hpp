#pragma once
// Numbers written with at most a given count of decimals and no needless zeros, and ruler unit
// names read back, as the readouts, option fields and preference code share them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::prefs {

// (2.5, 2) gives "2.5", (3.0, 2) "3", (0.125, 2) "0.13"; halves round away from zero and a
// zero never has a sign.
std::string format_number_trimmed(double x, unsigned decimals);
// The position of "pixels", "inches", "cm", "mm", "points", "picas" or "percent".
std::optional<std::size_t> parse_ruler_unit(std::string_view text) noexcept;

} // namespace engine::prefs
