#pragma once
// Selective Color on one display-RGB colour. Pure; never fails.

#include <array>

namespace compose::adjust {

// `records`: cyan, magenta, yellow, black in percent for reds, yellows, greens, cyans, blues,
// magentas, whites, neutrals, blacks. The result lies in 0..1.
[[nodiscard]] std::array<float, 3>
selective_color(const std::array<float, 3> &rgb, bool relative,
                const std::array<std::array<float, 4>, 9> &records) noexcept;

} // namespace compose::adjust
