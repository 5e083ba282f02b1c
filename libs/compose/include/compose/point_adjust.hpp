#pragma once
// Invert, Posterize and Threshold on one pixel's native channel values (CMYK inks or normalised
// Lab), and the Threshold decision on display RGB. Pure; never fail.

#include "doc/adjustment.hpp"

#include <cstddef>
#include <cstdint>

namespace compose {

// Mode kModeCmyk: four inks; kModeLab: three normalised Lab values (L/100, (a+128)/255,
// (b+128)/255); any other mode: plain values. Kinds other than the three are ignored.
void adjust_channels_native(const doc::Adjustment &adjustment, std::uint8_t mode,
                            std::uint8_t sample, float *values, std::size_t n) noexcept;

namespace adjust {

// Posterize level count: below 3 -> 2, above 255 -> 255.
[[nodiscard]] std::uint32_t posterize_levels(std::uint32_t levels) noexcept;
// One value through Posterize (16-bit form for kSampleU16); a multiple of 1/255.
[[nodiscard]] float posterize_value(float v, std::uint32_t levels, std::uint8_t sample) noexcept;
// Whether the colour turns white.
[[nodiscard]] bool threshold_white(const float *rgb, float level, std::uint8_t sample) noexcept;

} // namespace adjust
} // namespace compose
