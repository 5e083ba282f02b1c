/*
 * Blurs or sharpens one region of a block of float samples, treating the block's edge pixels as if
 * they went on outwards for ever. The blur runs a Gaussian kernel across and then down; with alpha
 * weighting, colours are multiplied by alpha on the way in and divided by the blurred alpha at the
 * end. Sharpening starts from that blur and pushes each sample away from it.
 */
#include "algo/focus_region.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr float kAlphaFloor = 1e-6f;

std::vector<float> focus_kernel(float sigma) {
  // Three sigmas to each side: sigma 1 gives r = 3 and seven weights.
  const std::int32_t r = std::max(1, static_cast<std::int32_t>(std::ceil(3 * sigma)));
  // The floor keeps the division finite for sigma 0; the side weights then vanish and the blur
  // returns its input.
  const float q = std::max(2 * sigma * sigma, 1e-6f);
  std::vector<float> weights(std::size_t(2 * r + 1));
  float sum = 0;
  for (std::int32_t j = -r; j <= r; ++j)
    sum += weights[std::size_t(j + r)] = std::exp(-float(j * j) / q);
  for (float &w : weights)
    w /= sum;
  return weights;
}

// Holds the block by reference, so the block must outlive it. The rectangle must not be empty,
// because std::clamp needs its lower limit at or below its upper one.
struct Clamped {
  const FocusBlock &block;
  std::size_t at(std::int32_t x, std::int32_t y) const noexcept {
    const geom::IntRect &b = block.rect;
    const auto cx = std::size_t(std::clamp(x, b.x0, b.x1 - 1) - b.x0);
    const auto cy = std::size_t(std::clamp(y, b.y0, b.y1 - 1) - b.y0);
    return (cy * std::size_t(b.width()) + cx) * block.channels;
  }
  // Alpha itself comes back unweighted, so the blurred alpha is the very divisor that the weighted
  // colours need.
  float sample(std::size_t at, std::size_t c) const noexcept {
    const float v = block.samples[at + c];
    return block.alpha_weighted && c != block.alpha_index
               ? v * block.samples[at + block.alpha_index]
               : v;
  }
};

} // namespace

std::vector<float> gaussian_blur_region(const FocusBlock &block, const geom::IntRect &region,
                                        float sigma) {
  const std::size_t n = block.channels;
  if (region.empty() || n == 0)
    return {};
  const std::vector<float> kernel = focus_kernel(sigma);
  const auto r = static_cast<std::int32_t>(kernel.size() / 2);
  const auto w = std::size_t(region.width()), h = std::size_t(region.height());
  const Clamped image{block};
  // Horizontal pass over the region's columns and r rows above and below it.
  std::vector<float> rows((h + 2 * std::size_t(r)) * w * n, 0.0f);
  // Row k here is region row k - r, so output row y of the vertical pass takes its window from
  // rows y to y + 2r.
  for (std::size_t k = 0; k < h + 2 * std::size_t(r); ++k)
    for (std::size_t x = 0; x < w; ++x)
      for (std::int32_t j = -r; j <= r; ++j) {
        const std::size_t at =
            image.at(region.x0 + std::int32_t(x) + j, region.y0 - r + std::int32_t(k));
        for (std::size_t c = 0; c < n; ++c)
          rows[(k * w + x) * n + c] += kernel[std::size_t(j + r)] * image.sample(at, c);
      }
  std::vector<float> out(w * h * n, 0.0f);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t t = 0; t < kernel.size(); ++t)
      for (std::size_t i = 0; i < w * n; ++i)
        out[y * w * n + i] += kernel[t] * rows[(y + t) * w * n + i];
  if (!block.alpha_weighted)
    return out;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      float *px = &out[(y * w + x) * n];
      const float alpha = px[block.alpha_index];
      const std::size_t at = image.at(region.x0 + std::int32_t(x), region.y0 + std::int32_t(y));
      // Where almost no alpha was gathered the quotient would be meaningless, so the colour of the
      // source pixel is kept instead.
      for (std::size_t c = 0; c < n; ++c)
        if (c != block.alpha_index)
          px[c] = alpha > kAlphaFloor ? px[c] / alpha : block.samples[at + c];
    }
  return out;
}

// Unsharp masking with sigma 1. Alpha is copied through unsharpened when the block is alpha
// weighted, and clamp holds each result within the range of its 3 by 3 neighbourhood, which
// suppresses halos.
std::vector<float> sharpen_region(const FocusBlock &block, const geom::IntRect &region,
                                  float amount, bool clamp) {
  std::vector<float> out = gaussian_blur_region(block, region, 1.0f);
  const std::size_t n = block.channels;
  const Clamped image{block};
  const auto w = std::size_t(region.width());
  for (std::int32_t y = region.y0; y < region.y1; ++y)
    for (std::int32_t x = region.x0; x < region.x1; ++x) {
      const std::size_t at = image.at(x, y);
      float *px = &out[(std::size_t(y - region.y0) * w + std::size_t(x - region.x0)) * n];
      for (std::size_t c = 0; c < n; ++c) {
        const float v = block.samples[at + c];
        if (block.alpha_weighted && c == block.alpha_index) {
          px[c] = v;
          continue;
        }
        // px still holds the blurred value here: sample 0.6 over blur 0.5 with amount 2 becomes
        // 0.8.
        float value = v + (v - px[c]) * amount;
        if (clamp) {
          float low = v, high = v;
          for (std::int32_t j = -1; j <= 1; ++j)
            for (std::int32_t i = -1; i <= 1; ++i) {
              const float s = block.samples[image.at(x + i, y + j) + c];
              low = std::min(low, s), high = std::max(high, s);
            }
          value = std::clamp(value, low, high);
        }
        px[c] = value;
      }
    }
  return out;
}

} // namespace algo
