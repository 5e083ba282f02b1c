#pragma once
// Kinds that act on a pixel's CMYK or Lab value: the normalised Lab triple and the difference
// rule, which moves RGB only by the change the adjustment made, so colours the conversion cannot
// hold exactly are not pulled through a round trip.

#include "color/mode_conversion.hpp"

#include <algorithm>
#include <array>

namespace compose::detail {

using Lab3 = std::array<float, 3>;

inline Lab3 normalise_lab(const color::Lab &lab) noexcept {
  return {lab[0] / 100, (lab[1] + 128) / 255, (lab[2] + 128) / 255};
}

inline color::Lab denormalise_lab(const Lab3 &v) noexcept {
  return {v[0] * 100, v[1] * 255 - 128, v[2] * 255 - 128};
}

inline void add_difference(float *px, const color::Rgb &before, const color::Rgb &after) noexcept {
  for (int c = 0; c < 3; ++c)
    px[c] = std::clamp(px[c] + after[c] - before[c], 0.0f, 1.0f);
}

inline void cmyk_difference(float *px, const color::Cmyk &before, const color::Cmyk &after) {
  if (before == after)
    return;
  add_difference(px, color::cmyk_to_rgb_cached(before), color::cmyk_to_rgb_cached(after));
}

inline void lab_difference(float *px, const color::Lab &before, const color::Lab &after) {
  if (before == after)
    return;
  add_difference(px, color::lab_to_rgb(before[0], before[1], before[2]),
                 color::lab_to_rgb(after[0], after[1], after[2]));
}

inline void store_rgb(float *px, const color::Rgb &rgb) noexcept {
  px[0] = rgb[0];
  px[1] = rgb[1];
  px[2] = rgb[2];
}

} // namespace compose::detail
