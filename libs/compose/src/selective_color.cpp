#include "compose/selective_color.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace adjust {

std::array<float, 3> selective_color(const std::array<float, 3> &rgb, bool relative,
                                     const std::array<std::array<float, 4>, 9> &records) noexcept {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float md = r + g + b - mx - mn;
  const std::array<float, 9> weight{
      r >= mx ? mx - md : 0.0f,
      b <= mn ? md - mn : 0.0f,
      g >= mx ? mx - md : 0.0f,
      r <= mn ? md - mn : 0.0f,
      b >= mx ? mx - md : 0.0f,
      g <= mn ? md - mn : 0.0f,
      std::max(2 * (mn - 0.5f), 0.0f),
      std::clamp(1 - std::fabs(mx - 0.5f) - std::fabs(mn - 0.5f), 0.0f, 1.0f),
      std::max(2 * (0.5f - mx), 0.0f),
  };
  std::array<float, 3> delta{};
  for (std::size_t k = 0; k < 9; ++k) {
    const float w = weight[k];
    if (!(w > 0))
      continue;
    const auto &rec = records[k];
    const float black = detail::finite_or(rec[3], 0);
    for (std::size_t c = 0; c < 3; ++c) {
      const float amount = (detail::finite_or(rec[c], 0) + black) / 100;
      const float v = rgb[c];
      const float f = relative     ? 1 - v
                      : amount > 0 ? std::min(2 * v, 1.0f)
                                   : std::min(2 * (1 - v), 1.0f);
      delta[c] += w * amount * f;
    }
  }
  return {detail::clamp_unit(r - delta[0]), detail::clamp_unit(g - delta[1]),
          detail::clamp_unit(b - delta[2])};
}

} // namespace adjust

namespace detail {

void selective_color_rgb(const doc::SelectiveColor &a, PixelRun run) {
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const auto out = adjust::selective_color({px[0], px[1], px[2]}, a.relative, a.adjustments);
    std::copy(out.begin(), out.end(), px);
  });
}

} // namespace detail
} // namespace compose
