/*
 * Merges several layers of one scene into a single image by multiband blending, then optionally
 * tames the halos this leaves. blend_pyramids gets one mask per layer from luma and alpha and
 * blends with them. For the halo step it builds a hard composite from the same masks, and
 * limit_halos pulls blended samples back towards the local range of that composite. Samples are
 * interleaved by channel throughout.
 */
#include "algo/pyramid_blend.hpp"

#include "base/parallel.hpp"

#include <algorithm>

namespace algo {
namespace {

// The amount at which limit_halos pulls stray samples all the way to the range; larger amounts act
// the same.
constexpr float max_halo_amount = 8;
// Beyond 64 pixels the range window would cost more than the whole blend.
constexpr std::uint32_t max_halo_levels = 6;

// The hard composite: each pixel's samples from the one layer whose mask holds it.
std::vector<float> sharpest_composite(std::size_t pixels, std::uint32_t channels,
                                      std::span<const std::vector<float>> samples,
                                      std::span<const FloatPlane> masks) {
  // Pixels that no mask holds stay zero, and if several masks hold a pixel the last layer wins.
  std::vector<float> out(pixels * channels, 0.0f);
  for (std::size_t layer = 0; layer < masks.size() && layer < samples.size(); ++layer)
    for (std::size_t i = 0; i < pixels; ++i)
      if (masks[layer][i] > 0.5f)
        std::copy_n(&samples[layer][i * channels], channels, &out[i * channels]);
  return out;
}

// Running minimum and maximum over rows then columns (a square window of the given radius).
void range_filter(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::span<const float> in, std::uint32_t radius, std::vector<float> &lo,
                  std::vector<float> &hi) {
  const std::size_t n = in.size();
  // Holds the row results, which the second pass reads while it writes lo and hi.
  std::vector<float> lo_rows(n), hi_rows(n);
  const auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return (std::size_t(y) * width + x) * channels + c;
  };
  (void)base::parallel_bands(0, height, 8, [&](std::int64_t y0, std::int64_t y1) {
    for (auto y = std::uint32_t(y0); y < y1; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t c = 0; c < channels; ++c) {
          float a = in[at(x, y, c)], b = a;
          // Tested before subtracting because the values are unsigned: x = 2 with radius 5 must
          // start at 0, not wrap around.
          const std::uint32_t x0 = x > radius ? x - radius : 0;
          const std::uint32_t x1 = std::min(width - 1, x + radius);
          for (std::uint32_t k = x0; k <= x1; ++k)
            a = std::min(a, in[at(k, y, c)]), b = std::max(b, in[at(k, y, c)]);
          lo_rows[at(x, y, c)] = a, hi_rows[at(x, y, c)] = b;
        }
  });
  // The column pass needs finished rows above and below its own band, so it starts after the row
  // pass has ended. Taking extremes of row extremes gives the full square window at about 2(2r +
  // 1) reads per sample in place of (2r + 1) squared.
  lo.assign(n, 0.0f), hi.assign(n, 0.0f);
  (void)base::parallel_bands(0, height, 8, [&](std::int64_t y0, std::int64_t y1) {
    for (auto y = std::uint32_t(y0); y < y1; ++y) {
      const std::uint32_t r0 = y > radius ? y - radius : 0;
      const std::uint32_t r1 = std::min(height - 1, y + radius);
      for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t c = 0; c < channels; ++c) {
          float a = lo_rows[at(x, r0, c)], b = hi_rows[at(x, r0, c)];
          for (std::uint32_t k = r0 + 1; k <= r1; ++k)
            a = std::min(a, lo_rows[at(x, k, c)]), b = std::max(b, hi_rows[at(x, k, c)]);
          lo[at(x, y, c)] = a, hi[at(x, y, c)] = b;
        }
    }
  });
}

} // namespace

// Moves samples that lie outside the local range of the sharpest composite back towards it, in
// place; samples inside the range stay as they are. An amount that is zero, negative or NaN does
// nothing, and neither does an empty image, for which width - 1 would wrap in the filter.
void limit_halos(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                 std::span<const float> sharpest, std::uint32_t radius, float amount,
                 std::span<float> blended) {
  if (!(amount > 0) || width == 0 || height == 0 || channels == 0)
    return;
  // An amount of 2 gives a pull of 0.25, so a value of 1.2 above a maximum of 1.0 becomes 1.15.
  const float pull = std::min(amount, max_halo_amount) / max_halo_amount;
  std::vector<float> lo, hi;
  range_filter(width, height, channels, sharpest, radius, lo, hi);
  const std::size_t n = std::min(blended.size(), lo.size());
  for (std::size_t i = 0; i < n; ++i) {
    float &v = blended[i];
    if (v > hi[i])
      v -= (v - hi[i]) * pull;
    else if (v < lo[i])
      v += (lo[i] - v) * pull;
  }
}

std::vector<float> blend_pyramids(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                  std::span<const std::vector<float>> samples,
                                  std::span<const FloatPlane> luma,
                                  std::span<const FloatPlane> alpha,
                                  const PyramidBlendParams &params) {
  const std::vector<FloatPlane> masks = focus_select_masks(width, height, luma, alpha);
  // A given depth takes precedence over the automatic one, and at least one band is used in either
  // case.
  const std::uint32_t bands =
      std::max<std::uint32_t>(1, params.depth.value_or(automatic_pyramid_depth(width, height)));
  std::vector<float> blended = multiband_blend(width, height, channels, samples, masks, bands);
  if (params.halo_amount > 0 && params.halo_level_limit > 0) {
    const std::vector<float> sharpest =
        sharpest_composite(std::size_t(width) * height, channels, samples, masks);
    // The radius doubles with each level: 3 gives 8 pixels, and the cap of 6 gives 64 while also
    // keeping the shift in range.
    const std::uint32_t radius =
        1u << std::min<std::uint32_t>(params.halo_level_limit, max_halo_levels);
    limit_halos(width, height, channels, sharpest, radius, params.halo_amount, blended);
  }
  return blended;
}

} // namespace algo
