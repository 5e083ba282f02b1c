#pragma once
// One colour value in a document colour mode: swatches, foreground and background colours, fill,
// stroke and effect colours. `c` holds the mode's channels in its channel order with the 0..1
// meanings of stored samples (Lab as L*/100, (a*+128)/255, (b*+128)/255); components beyond the
// mode's channel count carry no meaning. Serialised keys: "mode", "c", "alpha".

#include "pixel/pixel_format.hpp"

#include <array>
#include <string_view>

namespace color {

struct Color {
  ColorMode mode = ColorMode::Rgb;
  std::array<float, 4> c{};
  float alpha = 1.0f;
  friend bool operator==(const Color &, const Color &) = default;
};

inline constexpr std::string_view kColorModeKey = "mode";
inline constexpr std::string_view kColorComponentsKey = "c";
inline constexpr std::string_view kColorAlphaKey = "alpha";

} // namespace color
