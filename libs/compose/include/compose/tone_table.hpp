#pragma once
// Tone tables of Brightness/Contrast, Levels and Curves: 4096 floats, entry i the curve's value at
// i / 4095, read with compose::lut_lookup. Builders always give exactly 4096 entries; all are pure
// and never fail.

#include "compose/lut.hpp"
#include "doc/adjustment.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace compose {

using ToneLut = Lut;
// Tables of channels 0, 1, 2 and 3 (the fourth is the black ink of the Cmyk space).
using ToneLutSet = std::array<ToneLut, 4>;

[[nodiscard]] ToneLut brightness_contrast_lut(float brightness, float contrast, bool legacy);
// The non-legacy table: the brightness curve followed by the contrast curve.
[[nodiscard]] ToneLut brightness_contrast_curve_lut(float brightness, float contrast);
// The brightness curve at one value (negative brightness inverted by bisection).
[[nodiscard]] float brightness_curve_value(float x, float brightness) noexcept;
// The contrast S-curve at one value, clamped to 0..1.
[[nodiscard]] float contrast_curve_value(float y, float contrast) noexcept;
// The legacy form at one value with pivot `pivot`, not clamped.
[[nodiscard]] float legacy_contrast_value(float v, float brightness, float contrast,
                                          float pivot) noexcept;

[[nodiscard]] ToneLut curve_lut_spline(std::span<const doc::CurvePoint> points);
[[nodiscard]] ToneLut curve_lut_linear(std::span<const doc::CurvePoint> points);
[[nodiscard]] ToneLut curve_lut_with_master(const ToneLut &master,
                                            std::span<const doc::CurvePoint> points, bool pencil);

// One Levels record at x; `quantise` rounds to `levels` steps (when levels is finite and >= 1).
[[nodiscard]] float levels_channel_value(const doc::LevelsChannel &channel, float x, bool quantise,
                                         float levels) noexcept;

// Tables of a Levels or Curves adjustment (identity tables for other kinds).
[[nodiscard]] ToneLutSet tone_luts(const doc::Adjustment &adjustment, bool quantise, float levels);
// The same with the quantisation of a sample format byte.
[[nodiscard]] ToneLutSet tone_lut_set(const doc::Adjustment &adjustment, std::uint8_t sample);
// Bits 0..2: channels a 32-bit RGB Curves adjustment leaves alone.
[[nodiscard]] std::uint8_t curves_identity_channels(const doc::Adjustment &adjustment,
                                                    std::uint8_t sample);

} // namespace compose
