#pragma once
// The blend modes of layers, effects, brushes and fills. The numbers are the stored indices the
// document records keep; the colour maths of each mode lives in color/blend.hpp.

#include <cstdint>

namespace color {

enum class BlendMode : std::uint8_t {
  PassThrough = 0,
  Normal = 1,
  Dissolve = 2,
  Darken = 3,
  Multiply = 4,
  ColorBurn = 5,
  LinearBurn = 6,
  DarkerColor = 7,
  Lighten = 8,
  Screen = 9,
  ColorDodge = 10,
  LinearDodge = 11,
  LighterColor = 12,
  Overlay = 13,
  SoftLight = 14,
  HardLight = 15,
  VividLight = 16,
  LinearLight = 17,
  PinLight = 18,
  HardMix = 19,
  Difference = 20,
  Exclusion = 21,
  Subtract = 22,
  Divide = 23,
  Hue = 24,
  Saturation = 25,
  Color = 26,
  Luminosity = 27,
  Reflect = 28,
  Glow = 29,
  Negation = 30,
  Xor = 31,
  PaintNetColorBurn = 32,
  PaintNetColorDodge = 33,
};

inline constexpr int kBlendModeCount = 34;

// The modes that blend whole colours rather than one channel at a time.
constexpr bool is_whole_colour_mode(BlendMode mode) noexcept {
  switch (mode) {
  case BlendMode::DarkerColor:
  case BlendMode::LighterColor:
  case BlendMode::Hue:
  case BlendMode::Saturation:
  case BlendMode::Color:
  case BlendMode::Luminosity:
    return true;
  default:
    return false;
  }
}

} // namespace color
