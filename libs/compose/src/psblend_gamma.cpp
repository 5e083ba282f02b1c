#include "compose/psblend.hpp"

#include "color/srgb_transfer.hpp"

#include <algorithm>
#include <cmath>

namespace compose::psblend {

Pixel composite_gamma(color::BlendMode mode, const Pixel &backdrop, const Pixel &source,
                      float opacity, float gamma) noexcept {
  if (gamma == 1)
    return composite(mode, backdrop, source, opacity);
  const float as = opacity * source[3];
  if (as <= 0)
    return backdrop;
  const float ab = backdrop[3];
  const float e = (1 - as) * ab;
  const float ao = as + e;
  if (!(ao > 0))
    return {0, 0, 0, 0};
  const color::RgbF bl =
      blend_rgb(mode, {backdrop[0], backdrop[1], backdrop[2]}, {source[0], source[1], source[2]});
  const float inv_gamma = 1 / gamma;
  const auto to_space = [inv_gamma](float x) {
    return std::pow(color::srgb_to_linear(std::max(x, 0.0f)), inv_gamma);
  };
  const float wb = e / ao, ws = (1 - ab) * as / ao, wbl = ab * as / ao;
  Pixel out{0, 0, 0, ao};
  for (int k = 0; k < 3; ++k) {
    const float ts = to_space(source[k]);
    // Normal and many blends leave the source as it is: no need to transform it twice.
    const float tbl = bl[k] == source[k] ? ts : to_space(bl[k]);
    const float v = wb * to_space(backdrop[k]) + ws * ts + wbl * tbl;
    out[k] = color::linear_to_srgb(std::pow(std::max(v, 0.0f), gamma));
  }
  return out;
}

} // namespace compose::psblend
