#pragma once
// Hue/Saturation and Vibrance maths on display RGB, and the hue-range tables the GPU compositor
// also uploads. Pure; never fail.

#include "compose/lut.hpp"
#include "doc/adjustment.hpp"

#include <array>

namespace compose {

using Rgb3f = std::array<float, 3>;

// Indexed by hue (entry i at i / 4095 of a turn): summed hue shift in degrees, summed saturation
// and lightness changes as fractions.
struct HueRangeLuts {
  Lut hue, saturation, lightness;
};

[[nodiscard]] HueRangeLuts hue_range_luts(const doc::HueSaturation &adjustment);
// Weight of one range at hue `degrees`.
[[nodiscard]] float hue_range_weight(const std::array<float, 4> &bounds, float degrees) noexcept;
// h as a fraction of a turn.
[[nodiscard]] Rgb3f hsl_to_rgb(float h, float s, float l) noexcept;

namespace adjust {

[[nodiscard]] Rgb3f hue_saturation(const Rgb3f &rgb, float hue_degrees, float saturation,
                                   float lightness, bool colorize) noexcept;
[[nodiscard]] Rgb3f vibrance_px(const Rgb3f &rgb, float vibrance, float saturation, bool gamma_mode,
                                float gamma, float ceiling) noexcept;
[[nodiscard]] Rgb3f vibrance_lin(const Rgb3f &linear, float vibrance) noexcept;

} // namespace adjust
} // namespace compose
