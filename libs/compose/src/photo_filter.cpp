#include "compose/photo_filter.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"
#include "color/srgb_transfer.hpp"

#include "color/blend.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

using M3 = std::array<float, 9>;

constexpr M3 kForward{0.436074f, 0.385064f, 0.143080f, 0.222504f, 0.716878f,
                      0.060618f, 0.013932f, 0.097104f, 0.714173f};
constexpr M3 kInverse{3.133856f, -1.616867f, -0.490615f, -0.978768f, 1.916142f,
                      0.033454f, 0.071945f,  -0.228991f, 1.405243f};

std::array<float, 3> times(const M3 &m, const std::array<float, 3> &v) noexcept {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

} // namespace

namespace adjust {

M3 photo_filter_matrix(const std::array<float, 3> &filter, float density, bool normalise) noexcept {
  std::array<float, 3> c;
  for (std::size_t i = 0; i < 3; ++i)
    c[i] =
        color::srgb_to_linear(std::isfinite(filter[i]) ? std::clamp(filter[i], 0.0f, 1.0f) : 0.0f);
  const auto xyz = times(kForward, c);
  const float d = std::isfinite(density) ? std::clamp(density, 0.0f, 1.0f) : 0.0f;
  std::array<float, 3> s{(1 - d) + d * xyz[0] / 0.96422f, (1 - d) + d * xyz[1],
                         (1 - d) + d * xyz[2] / 0.82521f};
  if (normalise && s[1] > 0.000001f) {
    const float sy = s[1];
    for (float &v : s)
      v /= sy;
  }
  M3 out{};
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t col = 0; col < 3; ++col)
      for (std::size_t k = 0; k < 3; ++k)
        out[3 * r + col] += kInverse[3 * r + k] * s[k] * kForward[3 * k + col];
  return out;
}

} // namespace adjust

namespace detail {

void photo_filter_rgb(const doc::PhotoFilter &a, PixelRun run, const ToneSettings &tone) {
  const bool unbounded = tone.sample == kSampleF32;
  const M3 m = adjust::photo_filter_matrix(a.color, a.density, a.preserve_luminosity && unbounded);
  if (unbounded) {
    for_visible_pixels(run, [&](float *px, std::size_t) {
      const auto out = times(m, {px[0], px[1], px[2]});
      std::copy(out.begin(), out.end(), px);
    });
    return;
  }
  const float gamma = tone_gamma(tone);
  const auto decode = [&](float v) {
    v = std::fmax(v, 0.0f);
    if (tone.gamma_mode)
      return gamma == 1 ? v : std::pow(v, gamma);
    return color::srgb_to_linear(v);
  };
  const auto encode = [&](float v) {
    v = std::fmax(v, 0.0f);
    if (tone.gamma_mode)
      return gamma == 1 ? v : std::pow(v, 1 / gamma);
    return color::linear_to_srgb(v);
  };
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const float lum0 = 0.3f * px[0] + 0.59f * px[1] + 0.11f * px[2];
    auto out = times(m, {decode(px[0]), decode(px[1]), decode(px[2])});
    for (float &v : out)
      v = encode(v);
    if (a.preserve_luminosity)
      out = color::set_lum(out, lum0, 1);
    for (std::size_t c = 0; c < 3; ++c)
      px[c] = std::clamp(out[c], 0.0f, 1.0f);
  });
}

} // namespace detail
} // namespace compose
