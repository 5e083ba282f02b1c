#include "compose/color_balance.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

using Triple = std::array<float, 3>;

Triple sanitised(const Triple &v) noexcept {
  Triple out;
  for (std::size_t i = 0; i < 3; ++i)
    out[i] = std::isfinite(v[i]) ? std::clamp(v[i], -100.0f, 100.0f) : 0.0f;
  return out;
}

float largest(const Triple &v) noexcept { return std::max({v[0], v[1], v[2]}); }
float smallest(const Triple &v) noexcept { return std::min({v[0], v[1], v[2]}); }

} // namespace

float color_balance_channel(const Triple &shadows, const Triple &midtones, const Triple &highlights,
                            bool preserve, int channel, float x) noexcept {
  const Triple s = sanitised(shadows), m = sanitised(midtones), h = sanitised(highlights);
  const auto i = static_cast<std::size_t>(std::clamp(channel, 0, 2));
  float black, white, mid;
  if (preserve) {
    black = largest(s) - s[i];
    white = h[i] - smallest(h);
    mid = m[i] - (largest(m) + smallest(m)) / 2;
  } else {
    black = std::max(-s[i], 0.0f);
    white = std::max(h[i], 0.0f);
    mid = m[i] + (s[i] + h[i]) / 2;
  }
  x = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
  const float b = black / 255, w = 1 - white / 255;
  if (x >= w)
    return 1;
  if (x <= b)
    return 0;
  const float t = (x - b) / (w - b);
  const float g = std::exp2(mid / 100);
  const float p = 1 / std::max(g, 0.01f);
  float y = std::pow(t, p);
  if (g > 1) {
    const float g2 = std::exp2(g);
    const float x0 = std::min(2 * std::pow(g2, 1 / (p - 1)), 1.0f);
    if (x0 > 0 && t < x0) {
      const float u = t / x0, u2 = u * u, u3 = u2 * u;
      y = g2 * x0 * (u3 - 2 * u2 + u) + std::pow(x0, p) * (3 * u2 - 2 * u3) +
          p * std::pow(x0, p - 1) * x0 * (u3 - u2);
      y = std::clamp(y, 0.0f, 1.0f);
    }
  }
  return y;
}

namespace detail {

void color_balance_rgb(const doc::ColorBalance &a, PixelRun run) {
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const Triple in{px[0], px[1], px[2]};
    for (int c = 0; c < 3; ++c)
      px[c] = color_balance_channel(a.shadows, a.midtones, a.highlights, a.preserve_luminosity, c,
                                    in[static_cast<std::size_t>(c)]);
  });
}

} // namespace detail
} // namespace compose
