#pragma once
// The colour value the document records hold: a colour mode, four components in the mode's
// channel order (0..1, unused ones included) and an alpha.

#include "color/pixel_format.hpp"

#include <array>

namespace doc {

struct Color {
  color::ColorMode mode = color::ColorMode::Rgb;
  std::array<float, 4> c{};
  float alpha = 1;
  friend bool operator==(const Color &, const Color &) = default;
};

} // namespace doc
