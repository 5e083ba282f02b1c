// Black & White: a grey from six colour-range weights, optionally tinted.

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include "color/blend.hpp"

#include <algorithm>
#include <limits>

namespace compose::detail {

namespace {

// Weight indices: reds, yellows, greens, cyans, blues, magentas.
float black_white_grey(const float *px, const std::array<float, 6> &w) noexcept {
  const float r = px[0], g = px[1], b = px[2];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float md = r + g + b - mx - mn;
  const float primary = r >= g && r >= b ? w[0] : g >= b ? w[2] : w[4];
  const float secondary = r >= b && g >= b ? w[1] : r > g ? w[5] : w[3];
  return clamp_unit(mn + (md - mn) * secondary / 100 + (mx - md) * primary / 100);
}

} // namespace

void black_white_rgb(const doc::BlackWhite &a, PixelRun run, std::uint8_t sample) {
  std::array<float, 6> w;
  for (std::size_t i = 0; i < 6; ++i)
    w[i] = finite_or(a.weights[i], 0);
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const float grey = black_white_grey(px, w);
    color::RgbF out{grey, grey, grey};
    if (a.tint) {
      const color::RgbF tint{finite_or((*a.tint)[0], 0), finite_or((*a.tint)[1], 0),
                             finite_or((*a.tint)[2], 0)};
      if (sample == kSampleF32) {
        out = color::blend_nonseparable(color::BlendMode::Color, out, tint,
                                        std::numeric_limits<float>::max());
      } else {
        out = color::set_lum(tint, grey, 1);
        for (float &v : out)
          v = std::clamp(v, 0.0f, 1.0f);
      }
    }
    px[0] = out[0];
    px[1] = out[1];
    px[2] = out[2];
  });
}

} // namespace compose::detail
