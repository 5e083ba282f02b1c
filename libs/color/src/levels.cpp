#include "color/levels.hpp"

#include "rgba_kernel.hpp"

#include <algorithm>
#include <cmath>

namespace color {

std::array<bool, 3> levels_identity_flags(const std::array<LevelsChannel, 3> &records) noexcept {
  std::array<bool, 3> flags{};
  for (std::size_t k = 0; k < 3; ++k)
    flags[k] = records[k] == LevelsChannel{};
  return flags;
}

float levels_map(const LevelsChannel &r, float v) noexcept {
  float t = (v - r.in_black) / std::max(r.in_white - r.in_black, 0.000001f);
  if (!(r.gamma == 1)) {
    // fmax passes over a NaN gamma, which then acts as the smallest gamma.
    const float exponent = 1 / std::fmax(r.gamma, 0.01f);
    t = std::copysign(std::pow(std::fabs(t), exponent), t);
  }
  return r.out_black + (r.out_white - r.out_black) * t;
}

void apply_levels_rgba(std::span<float> pixels, const LevelsParams &params) {
  const LevelsParams p = params;
  detail::for_each_visible_rgba(pixels, [&p](float *px) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!p.channel_identity[k])
        px[k] = levels_map(p.channels[k], px[k]);
      if (!p.master_identity)
        px[k] = levels_map(p.master, px[k]);
    }
  });
}

} // namespace color
