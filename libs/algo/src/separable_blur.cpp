/*
 * Blurs a rectangle of a float image with separate horizontal and vertical kernels. separable_blur
 * crops a window enlarged by both kernel radii, premultiplies it when there is alpha, runs the
 * horizontal pass into a buffer that keeps the extra rows, and then sums those rows vertically.
 * gaussian_kernel supplies normalised taps for such a call. The correlate helpers start at the
 * first tap rather than the centre, so the enlarged window is what centres the result on the
 * target.
 */
#include "algo/separable_blur.hpp"

#include "algo/fxutil.hpp"
#include "algo/image_sampling.hpp"

#include <cmath>
#include <limits>

namespace algo {
namespace {

std::int32_t ceil_to_i32(float v) noexcept {
  if (!(v == v))
    return 0;
  const float c = std::ceil(v);
  // The int32 maximum rounds up to 2^31 as a float, so the comparison must include equality to
  // keep the cast below in range.
  if (c >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(c);
}

// out(x) = sum_k kernel[k] * in(x + k * step), for `count` outputs of C channels, where the
// input advances `in_pitch` floats per output and the output `C` floats per output.
template <std::size_t C>
void correlate_fixed(const float *in, std::size_t in_pitch, std::size_t tap_step, float *out,
                     std::size_t count, const std::vector<float> &kernel) noexcept {
  for (std::size_t x = 0; x < count; ++x, in += in_pitch, out += C) {
    float acc[C] = {};
    const float *tap = in;
    for (const float w : kernel) {
      for (std::size_t c = 0; c < C; ++c)
        acc[c] += w * tap[c];
      tap += tap_step;
    }
    for (std::size_t c = 0; c < C; ++c)
      out[c] = acc[c];
  }
}

// Handles channel counts without a fixed version, adding the taps in the same kernel order.
void correlate_general(const float *in, std::size_t in_pitch, std::size_t tap_step, float *out,
                       std::size_t count, std::size_t channels,
                       const std::vector<float> &kernel) noexcept {
  for (std::size_t x = 0; x < count; ++x, in += in_pitch, out += channels) {
    for (std::size_t c = 0; c < channels; ++c) {
      float acc = 0;
      const float *tap = in + c;
      for (const float w : kernel) {
        acc += w * *tap;
        tap += tap_step;
      }
      out[c] = acc;
    }
  }
}

void correlate(const float *in, std::size_t in_pitch, std::size_t tap_step, float *out,
               std::size_t count, std::size_t channels, const std::vector<float> &kernel) {
  switch (channels) {
  case 1:
    return correlate_fixed<1>(in, in_pitch, tap_step, out, count, kernel);
  case 2:
    return correlate_fixed<2>(in, in_pitch, tap_step, out, count, kernel);
  case 3:
    return correlate_fixed<3>(in, in_pitch, tap_step, out, count, kernel);
  case 4:
    return correlate_fixed<4>(in, in_pitch, tap_step, out, count, kernel);
  case 5:
    return correlate_fixed<5>(in, in_pitch, tap_step, out, count, kernel);
  default:
    return correlate_general(in, in_pitch, tap_step, out, count, channels, kernel);
  }
}

} // namespace

std::vector<float> gaussian_kernel(float sigma) {
  // The negated test also catches NaN; such a sigma gives the single tap 1, which leaves the image
  // as it is.
  if (!(sigma >= 0.05f))
    return {1.0f};
  // Three sigmas on each side, rounded up: sigma 1.5 gives r = 5 and 11 taps.
  const std::int32_t r = ceil_to_i32(3.0f * sigma);
  const float two_sigma_sq = (sigma + sigma) * sigma;
  std::vector<float> taps;
  taps.reserve(2 * static_cast<std::size_t>(r) + 1);
  float sum = 0;
  // The 64-bit index keeps i * i from overflowing at large radii.
  for (std::int64_t i = -r; i <= r; ++i) {
    const float t = std::exp(static_cast<float>(-(i * i)) / two_sigma_sq);
    taps.push_back(t);
    sum += t;
  }
  // Dividing by the sum actually reached makes up for the cut-off tails, so flat areas keep their
  // value.
  for (float &t : taps)
    t /= sum;
  return taps;
}

std::vector<float> separable_blur(const FloatImage &source, const geom::IntRect &target,
                                  const std::vector<float> &horizontal,
                                  const std::vector<float> &vertical, bool alpha) {
  if (target.empty())
    return {};
  const std::size_t c = source.channels;
  const auto hr = static_cast<std::int32_t>(horizontal.size() / 2);
  const auto vr = static_cast<std::int32_t>(vertical.size() / 2);
  const geom::IntRect window{target.x0 - hr, target.y0 - vr, target.x1 + hr, target.y1 + vr};
  std::vector<float> extended = float_image_crop(source, window);
  // Colours are weighted by alpha before mixing; otherwise the colour of transparent pixels would
  // bleed into their neighbours. The end of the function undoes this.
  premultiply_pixels(extended, c, alpha);

  const auto w = static_cast<std::size_t>(target.width());
  const auto h = static_cast<std::size_t>(target.height());
  const auto window_w = static_cast<std::size_t>(window.width());
  // The horizontal pass also covers the vr rows above and below the target, because the vertical
  // pass reads them.
  const std::size_t pass_h = h + 2 * static_cast<std::size_t>(vr);
  std::vector<float> pass1(w * pass_h * c);
  for (std::size_t y = 0; y < pass_h; ++y)
    correlate(extended.data() + y * window_w * c, c, c, pass1.data() + y * w * c, w, c, horizontal);

  std::vector<float> result(w * h * c);
  // The vertical pass runs over whole rows: each output sample still sums its taps in kernel
  // order, so it equals a per-pixel correlation.
  const std::size_t row_len = w * c;
  for (std::size_t y = 0; y < h; ++y) {
    float *out = result.data() + y * row_len;
    for (std::size_t k = 0; k < vertical.size(); ++k) {
      const float weight = vertical[k];
      // Row y + k of pass1 lies at target row y + k - vr, so the middle tap falls on the output
      // row itself.
      const float *in = pass1.data() + (y + k) * row_len;
      for (std::size_t i = 0; i < row_len; ++i)
        out[i] += weight * in[i];
    }
  }
  // With a single channel there is no colour to divide by alpha.
  if (alpha && c > 1)
    for (std::size_t p = 0; p < w * h; ++p)
      unpremultiply_pixel({result.data() + p * c, c}, true);
  return result;
}

} // namespace algo
