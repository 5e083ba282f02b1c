#pragma once
// The Color Balance transfer of one channel, also used by the GPU compositor. Pure; never fails.

#include <array>

namespace compose {

// Channel `channel` (0 red, 1 green, 2 blue) of a value in 0..1 under the nine balance values
// (-100..100; non-finite ones count as 0).
[[nodiscard]] float color_balance_channel(const std::array<float, 3> &shadows,
                                          const std::array<float, 3> &midtones,
                                          const std::array<float, 3> &highlights, bool preserve,
                                          int channel, float x) noexcept;

} // namespace compose
