/*
 * Adds repeatable noise to a crop of a float image. Each offset is hashed from the pixel's
 * position, the seed and, unless monochromatic, the channel, so no generator state passes from
 * pixel to pixel.
 */
#include "algo/noise.hpp"

#include "algo/image_sampling.hpp"

#include <cmath>
#include <numbers>

namespace algo {
namespace {

float unit_value(std::uint32_t v) noexcept {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  // The top 24 bits fit a float's mantissa exactly, so the result stays in [0, 1) and cannot round
  // up to 1.
  return static_cast<float>(v >> 8) * 0x1p-24f;
}

float gaussian_value(std::uint32_t key, std::uint32_t c) noexcept {
  // The floor keeps the logarithm finite when the hash yields 0.
  const float u1 = std::max(unit_value(key ^ (c + 0x2188AB3Bu)), 1e-7f);
  const float u2 = unit_value(key ^ (c + 0xECA35E5Au));
  return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * std::numbers::pi_v<float> * u2);
}

} // namespace

std::vector<float> add_noise(const FloatImage &source, const geom::IntRect &target, bool has_alpha,
                             float amount, bool gaussian, bool monochromatic, std::uint32_t seed) {
  std::vector<float> out = float_image_crop(source, target);
  const std::size_t c = source.channels;
  const std::size_t m = has_alpha && c > 0 ? c - 1 : c;
  if (m == 0)
    return out;
  // An amount of 100 gives a = 0.5: uniform offsets span [-0.5, 0.5), Gaussian ones have a
  // standard deviation of about 0.25.
  const float a = std::max(amount, 0.0f) / 100.0f * 0.5f;
  std::size_t p = 0;
  for (std::int32_t y = target.y0; y < target.y1; ++y) {
    for (std::int32_t x = target.x0; x < target.x1; ++x, ++p) {
      float *px = out.data() + p * c;
      if (has_alpha && px[c - 1] <= 0)
        continue;
      // Absolute target coordinates enter the key, so a pixel gets the same offsets whichever crop
      // contains it.
      const std::uint32_t key = (static_cast<std::uint32_t>(x) * 0x8DA6B343u) ^
                                (static_cast<std::uint32_t>(y) * 0xD8163841u) ^
                                (seed * 0x9E3779B9u);
      for (std::size_t k = 0; k < m; ++k) {
        const auto kk = static_cast<std::uint32_t>(k);
        if (gaussian)
          px[k] += gaussian_value(key, monochromatic ? 0u : kk * 0x9635663Eu) * a * 0.5f;
        else
          px[k] += (unit_value(monochromatic ? key : key ^ (kk * 0xCB1AB31Fu)) - 0.5f) * 2.0f * a;
      }
    }
  }
  return out;
}

} // namespace algo
