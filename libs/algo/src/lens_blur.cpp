/*
 * Blurs an image with a polygonal aperture whose size can follow a depth value at each pixel.
 * lens_blur builds nine kernels, from no blur to the full radius, boosts highlights in a working
 * copy and turns that copy into prefix sums along the rows. Each target pixel then gets a level,
 * the mean under one kernel or a mix of two adjacent ones, a division by alpha, and noise. The
 * boost has to come before the sums, because the kernels read nothing else. A kernel is a list of
 * row spans, so its cost grows with its spans and not with its area.
 */
#include "algo/lens_blur.hpp"

#include "algo/image_sampling.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace algo {
namespace {

constexpr std::size_t kMaxChannels = kLensMaxChannels;

// The parameters clamped and converted to the units the loops use: radians for the rotation and
// fractions for the percentages and the 0 to 255 values.
struct Prepared {
  std::uint32_t blades;
  float radius, curvature, rotation, gain, threshold, focal, amount;
};

Prepared prepare(const LensBlurParams &p) noexcept {
  // A brightness of 100 becomes a gain of 4, so a full highlight is multiplied by 5. A noise of
  // 100 becomes an amplitude of 0.25.
  return {std::clamp<std::uint32_t>(p.blades, 3, 8),
          std::clamp(p.radius, 0.0f, 100.0f),
          std::clamp(p.curvature, 0.0f, 100.0f) / 100.0f,
          p.rotation * 0.017453292f,
          std::clamp(p.brightness, 0.0f, 100.0f) / 100.0f * 4.0f,
          std::clamp(p.threshold, 0.0f, 255.0f) / 255.0f,
          std::clamp(p.focalDistance, 0.0f, 255.0f) / 255.0f,
          std::clamp(p.noise, 0.0f, 100.0f) / 100.0f * 0.25f};
}

bool in_aperture(std::int32_t dx, std::int32_t dy, float r, std::uint32_t blades, float rotation,
                 float curvature) noexcept {
  // Offsets are measured in radii, so the enclosing circle has rho = 1. The caller has already
  // turned away radii under half a pixel, which keeps r from being zero.
  const float x = static_cast<float>(dx) / r, y = static_cast<float>(dy) / r;
  const float rho = std::sqrt(x * x + y * y);
  const float theta = std::atan2(y, x);
  const float sector = 2.0f * std::numbers::pi_v<float> / static_cast<float>(blades);
  // The quarter turn puts a corner at negative y when the rotation is 0. fmod keeps the sign of
  // its argument, so negative angles are moved up into the sector.
  float phi = std::fmod(theta - (rotation - std::numbers::pi_v<float> / 2.0f), sector);
  if (phi < 0)
    phi += sector;
  const float half = std::numbers::pi_v<float> / static_cast<float>(blades);
  // Distance from the centre to the polygon's edge in this direction: 1 at a corner and cos(half)
  // in the middle of a side, about 0.707 for four blades.
  const float k = std::cos(half) / std::cos(phi - half);
  // Curvature moves the limit from the polygon at 0 to the circle at 1.
  return rho <= (1.0f - k) * curvature + k;
}

float highlight_weight(float lum, float thr) noexcept {
  const float hi = thr + 0.02f;
  if (!(hi > thr))
    return lum >= hi ? 1.0f : 0.0f;
  const float t = std::clamp((lum - thr) / (hi - thr), 0.0f, 1.0f);
  // A smooth step over a ramp 0.02 wide: with a threshold of 0.5, a luminance of 0.51 gives a
  // weight of 0.5.
  return t * t * (3.0f - 2.0f * t);
}

void boost_highlights(std::vector<float> &work, std::size_t c, color::ColorMode mode, bool alpha,
                      float gain, float thr) {
  const std::size_t colours = alpha ? c - 1 : c;
  std::array<float, kMaxChannels> tmp{};
  for (std::size_t p = 0; p + c <= work.size(); p += c) {
    float *px = work.data() + p;
    const float a = alpha ? px[c - 1] : 1.0f;
    // Without coverage there is no colour to recover, and dividing by alpha would fail.
    if (alpha && a <= 0)
      continue;
    // The working colours are multiplied by alpha, but the threshold applies to the plain colour,
    // so alpha is divided out for the measurement. Alpha itself is copied unchanged.
    for (std::size_t k = 0; k < c; ++k)
      tmp[k] = alpha && k < colours ? px[k] / a : px[k];
    const float lum = pixel_luminance(mode, alpha, {tmp.data(), c});
    const float g = 1.0f + gain * highlight_weight(lum, thr);
    for (std::size_t k = 0; k < colours; ++k)
      px[k] = mode == color::ColorMode::Cmyk ? a - (a - px[k]) / g : px[k] * g;
  }
}

std::uint32_t lens_hash(std::uint32_t k) noexcept {
  k ^= k >> 16;
  k *= 0x7FEB352Du;
  k ^= k >> 15;
  k *= 0x846CA68Bu;
  return k;
}

float unit(std::uint32_t k) noexcept {
  const std::uint32_t h = lens_hash(k);
  // The two shifts together equal the top 24 bits of h ^ (h >> 16), a last mixing step. 24 bits
  // fit a float exactly, so the result is at least 0 and below 1.
  return static_cast<float>((h >> 8) ^ (h >> 24)) * 0x1p-24f;
}

// One salt per colour channel in the uniform case, so the channel number must stay below eight.
constexpr std::uint32_t kUniformSalt[8] = {0xACDBF038u, 0x77F6A357u, 0x43115676u, 0x0E2C0995u,
                                           0xD946BCB4u, 0xA4616FD3u, 0x6F7C22F2u, 0x3A96D611u};

void add_noise(float *px, std::size_t colours, std::int32_t x, std::int32_t y,
               const LensBlurParams &p, float amount) noexcept {
  // The hash input depends only on position and seed, so a pixel gets the same noise whichever
  // target rectangle it is rendered in.
  const std::uint32_t base = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
                             static_cast<std::uint32_t>(y) * 0xD8163841u ^ p.seed * 0x9E3779B9u;
  for (std::size_t ch = 0; ch < colours; ++ch) {
    if (p.distribution == 1) {
      const std::uint32_t s = p.monochromatic ? 0u : static_cast<std::uint32_t>(ch) * 0x9635663Eu;
      // The Box-Muller transform turns two uniform values into a normal one with a standard
      // deviation of half the amount. The floor on u1 avoids the logarithm of zero.
      const float u1 = std::max(unit((s + 0xCE649B73u) ^ base), 1e-7f);
      const float u2 = unit((s + 0x997F4E92u) ^ base);
      px[ch] += std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * std::numbers::pi_v<float> * u2) *
                amount * 0.5f;
    } else {
      const std::uint32_t salt = p.monochromatic ? kUniformSalt[0] : kUniformSalt[ch];
      // Maps the unit value to the range from -amount up to, but not including, amount. With one
      // shared salt the channels all receive the same shift.
      px[ch] += (2.0f * unit(base ^ salt) - 1.0f) * amount;
    }
  }
}

// The blur level of the pixel at (x, y): 8 unless a depth source applies.
float level_at(const FloatImage &source, const LensBlurParams &p, bool alpha, float focal,
               std::int32_t x, std::int32_t y) noexcept {
  float d = 0;
  if ((p.depth == 2 || p.depth == 3) && p.depthMap) {
    const FloatImage &depth = *p.depthMap;
    // The first channel of the map is the depth; positions outside the map count as depth 0.
    d = depth.contains(x, y) && depth.channels > 0 ? depth.data[depth.index(x, y)] : 0.0f;
  } else if (p.depth == 1 && alpha) {
    d = source.contains(x, y) ? source.data[source.index(x, y) + source.channels - 1] : 0.0f;
  } else {
    return 8.0f;
  }
  if (p.invertDepth)
    d = 1.0f - d;
  // Depth 0.75 with the focal value at 0.25 gives level 4, half the full radius. std::min passes a
  // NaN first argument through, so the test below still sees it.
  const float level = std::min(std::fabs(d - focal) * 8.0f, 8.0f);
  return level == level ? level : 8.0f; // an undefined depth blurs fully
}

} // namespace

LensKernel lens_aperture_kernel(int level, float radius, std::uint32_t blades, float rotation,
                                float curvature) {
  // Level 4 of a radius of 20 gives 10 pixels.
  const float r = static_cast<float>(level) * radius * 0.125f;
  // Under half a pixel the kernel is the pixel itself. The negated test sends a NaN radius the
  // same way.
  if (!(r >= 0.5f))
    return {{{0, 0, 0}}, 1.0};
  const auto e = static_cast<std::int32_t>(std::ceil(r));
  LensKernel kernel{{}, 0.0};
  for (std::int32_t dy = -e; dy <= e; ++dy) {
    std::int32_t start = 0;
    bool open = false;
    // Runs one column past e, where nothing is a member, so that a span still open at e gets
    // closed.
    for (std::int32_t dx = -e; dx <= e + 1; ++dx) {
      const bool member = dx <= e && in_aperture(dx, dy, r, blades, rotation, curvature);
      if (member && !open) {
        start = dx;
        open = true;
      } else if (!member && open) {
        kernel.spans.push_back({dy, start, dx - 1});
        // dx is one past the span's end. Columns 2 to 5 close at dx = 6 and add 4 to the count,
        // which is the divisor of the mean.
        kernel.count += dx - start;
        open = false;
      }
    }
  }
  // Without a member the count would be 0 and the mean undefined.
  if (kernel.spans.empty())
    return {{{0, 0, 0}}, 1.0};
  return kernel;
}

RowPrefixSums row_prefix_sums(std::span<const float> pixels, std::size_t width, std::size_t height,
                              std::size_t channels) {
  // Each row has a leading zero entry. Values 3, 5, 2 give 0, 3, 8, 10, and the sum of columns 1
  // and 2 is 10 - 3 = 7. Doubles limit the rounding error of these differences on long rows.
  RowPrefixSums p{width, height, channels, std::vector<double>((width + 1) * height * channels)};
  for (std::size_t y = 0; y < height; ++y) {
    double *row = p.sums.data() + y * (width + 1) * channels;
    const float *src = pixels.data() + y * width * channels;
    for (std::size_t x = 0; x < width; ++x)
      for (std::size_t k = 0; k < channels; ++k)
        row[(x + 1) * channels + k] = row[x * channels + k] + src[x * channels + k];
  }
  return p;
}

std::array<double, kLensMaxChannels> lens_kernel_mean(const RowPrefixSums &prefix,
                                                      const LensKernel &kernel, std::int64_t x,
                                                      std::int64_t y) {
  const std::size_t c = std::min(prefix.channels, kLensMaxChannels);
  std::array<double, kLensMaxChannels> sum{};
  const auto w = static_cast<std::int64_t>(prefix.width);
  for (const ShapeSpan &s : kernel.spans) {
    const std::int64_t row = y + s.dy;
    // Parts of the kernel outside the image add nothing while the count stays whole. Near a border
    // colour and alpha thus shrink by the same factor, which the division by alpha in lens_blur
    // cancels.
    if (row < 0 || row >= static_cast<std::int64_t>(prefix.height))
      continue;
    // Both ends are clamped to the row, so a span lying wholly outside collapses to left = right
    // and adds zero.
    const auto left = static_cast<std::size_t>(std::clamp<std::int64_t>(x + s.x0, 0, w));
    const auto right = static_cast<std::size_t>(std::clamp<std::int64_t>(x + s.x1 + 1, 0, w));
    const double *r = prefix.row(static_cast<std::size_t>(row));
    for (std::size_t k = 0; k < c; ++k)
      sum[k] += r[right * prefix.channels + k] - r[left * prefix.channels + k];
  }
  for (std::size_t k = 0; k < c; ++k)
    sum[k] /= kernel.count;
  return sum;
}

std::vector<float> lens_blur(const FloatImage &source, const geom::IntRect &target,
                             color::ColorMode mode, bool alpha, const LensBlurParams &params) {
  const std::size_t c = source.channels;
  if (target.empty() || c == 0 || c > kMaxChannels)
    return {};
  const Prepared p = prepare(params);
  // A single channel is taken as colour, since treating it as alpha would leave no colours.
  const bool with_alpha = alpha && c > 1;
  std::vector<LensKernel> kernels;
  for (int i = 0; i <= 8; ++i)
    kernels.push_back(lens_aperture_kernel(i, p.radius, p.blades, p.rotation, p.curvature));
  // The whole source is taken, not just the target, because kernels reach beyond the target's
  // border.
  std::vector<float> work = float_image_crop_padded(source, source.rect, with_alpha);
  if (p.gain > 0)
    boost_highlights(work, c, mode, with_alpha, p.gain, p.threshold);
  const RowPrefixSums prefix = row_prefix_sums(work, source.width(), source.height(), c);
  const std::size_t colours = with_alpha ? c - 1 : c;
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(target.width()) * target.height() * c);
  std::vector<float> px(c);
  for (std::int32_t y = target.y0; y < target.y1; ++y)
    for (std::int32_t x = target.x0; x < target.x1; ++x) {
      const float level = level_at(source, params, with_alpha, p.focal, x, y);
      const auto i = static_cast<int>(std::floor(level));
      // The prefix sums start at the source's corner, so image coordinates are made relative to
      // it.
      const std::int64_t wx = std::int64_t{x} - source.rect.x0,
                         wy = std::int64_t{y} - source.rect.y0;
      auto m = lens_kernel_mean(prefix, kernels[static_cast<std::size_t>(i)], wx, wy);
      // Level 2.25 mixes 75% of kernel 2 with 25% of kernel 3. Level 8 has no successor, so the
      // test on i also guards the array.
      if (i < 8 && level - static_cast<float>(i) > 0.0001f) {
        const auto next =
            lens_kernel_mean(prefix, kernels[static_cast<std::size_t>(i + 1)], wx, wy);
        const double f = double{level} - i;
        for (std::size_t k = 0; k < c; ++k)
          m[k] += (next[k] - m[k]) * f;
      }
      for (std::size_t k = 0; k < c; ++k)
        px[k] = static_cast<float>(m[k]);
      const float a = with_alpha ? px[c - 1] : 1.0f;
      if (with_alpha)
        for (std::size_t k = 0; k < colours; ++k)
          px[k] = a > 1e-7f ? px[k] / a : 0.0f;
      // Added after the division by alpha, so its strength does not vary with coverage. Fully
      // transparent pixels are left alone.
      if (p.amount > 0 && colours > 0 && (!with_alpha || a > 0))
        add_noise(px.data(), colours, x, y, params, p.amount);
      out.insert(out.end(), px.begin(), px.end());
    }
  return out;
}

} // namespace algo
