#include "color/levels_contrast.hpp"

#include "rgba_kernel.hpp"

#include <algorithm>

namespace color {

void contrast_pivot_rgba(std::span<float> pixels, float offset, float pivot, float gain,
                         float shift) {
  detail::for_each_visible_rgba(pixels, [=](float *px) {
    for (int k = 0; k < 3; ++k)
      px[k] = std::clamp(((px[k] + offset) - pivot) * gain + pivot + shift, 0.0f, 1.0f);
  });
}

void contrast_mid_rgba(std::span<float> pixels, float offset, float gain, float shift) {
  detail::for_each_visible_rgba(pixels, [=](float *px) {
    for (int k = 0; k < 3; ++k)
      px[k] = ((px[k] + offset) - kContrastMidPoint) * gain + kContrastMidPoint + shift;
  });
}

} // namespace color
