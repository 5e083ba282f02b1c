/*
 * Decides which of several layers supplies each pixel and merges the layers along those decisions.
 * focus_select_masks prefers the layer with the strongest local detail, seam_masks the one in
 * which the pixel lies deepest inside the covered area; both return one plane of zeros and ones
 * per layer. multiband_blend takes such planes with the layers' samples, splits each layer into
 * bands of detail, averages every band under smoothed masks and adds the bands up again.
 * automatic_pyramid_depth derives a band count from the image size.
 */
#include "algo/focus_stack.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace algo {
namespace {

// Row-major index without a range check; callers clamp or test the coordinates first.
std::size_t at(std::uint32_t width, std::int64_t x, std::int64_t y) {
  return std::size_t(y) * width + std::size_t(x);
}

// Box mean of radius r across, then down; edges clamped.
FloatPlane box_filter(const FloatPlane &plane, std::uint32_t width, std::uint32_t height,
                      std::int64_t r) {
  FloatPlane across(plane.size()), out(plane.size());
  // Clamping repeats edge samples instead of dropping them, so every window has 2r + 1 terms and a
  // constant plane keeps its value.
  const float scale = 1.0f / float(2 * r + 1);
  (void)base::parallel_bands(0, height, 16, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < width; ++x) {
        float sum = 0;
        for (std::int64_t k = -r; k <= r; ++k)
          sum += plane[at(width, std::clamp<std::int64_t>(x + k, 0, width - 1), y)];
        across[at(width, x, y)] = sum * scale;
      }
  });
  (void)base::parallel_bands(0, height, 16, [&](std::int64_t y0, std::int64_t y1) {
    // This pass reads rows of across that belong to neighbouring bands, so the whole first pass
    // has to be finished before it starts.
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < width; ++x) {
        float sum = 0;
        for (std::int64_t k = -r; k <= r; ++k)
          sum += across[at(width, x, std::clamp<std::int64_t>(y + k, 0, height - 1))];
        out[at(width, x, y)] = sum * scale;
      }
  });
  return out;
}

std::int64_t focus_radius(std::uint32_t width, std::uint32_t height) {
  // One 64th of the shorter side: 480 gives 7, anything below 192 gives 2 and anything from 768 up
  // gives 12.
  return std::clamp<std::int64_t>(std::min(width, height) / 64, 2, 12);
}

// Measures detail as the absolute Laplacian averaged over a box, so that single noisy pixels count
// for less. Pixels with alpha of one half or less get -1, which is below any average of absolute
// values, so a covered layer beats an uncovered one.
FloatPlane sharpness(const FloatPlane &luma, const FloatPlane &alpha, std::uint32_t width,
                     std::uint32_t height) {
  FloatPlane laplace(luma.size());
  const auto sample = [&](std::int64_t x, std::int64_t y) {
    return luma[at(width, std::clamp<std::int64_t>(x, 0, width - 1),
                   std::clamp<std::int64_t>(y, 0, height - 1))];
  };
  (void)base::parallel_bands(0, height, 16, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < width; ++x)
        laplace[at(width, x, y)] =
            std::fabs(sample(x - 1, y) + sample(x + 1, y) + sample(x, y - 1) + sample(x, y + 1) -
                      4 * sample(x, y));
  });
  FloatPlane out = box_filter(laplace, width, height, focus_radius(width, height));
  for (std::size_t i = 0; i < out.size(); ++i)
    if (alpha[i] <= 0.5f)
      out[i] = -1;
  return out;
}

// One pyramid step: interleaved, row-major samples. The channel count is not stored, so each
// function must be given the one the data was built with.
struct Level {
  std::vector<float> data;
  std::uint32_t width = 0, height = 0;
};

// Binomial 1-2-1 smoothing, then every second pixel.
Level reduce(const Level &in, std::uint32_t channels) {
  // Halving rounds up, so a side of 5 becomes 3 and a side of 1 stays 1.
  Level out{{}, std::max(1u, (in.width + 1) / 2), std::max(1u, (in.height + 1) / 2)};
  out.data.assign(std::size_t(out.width) * out.height * channels, 0.0f);
  const auto src = [&](std::int64_t x, std::int64_t y, std::uint32_t c) {
    x = std::clamp<std::int64_t>(x, 0, in.width - 1);
    y = std::clamp<std::int64_t>(y, 0, in.height - 1);
    return in.data[(std::size_t(y) * in.width + std::size_t(x)) * channels + c];
  };
  // The taps add up to 1, and so do their nine products, which keeps the overall brightness from
  // level to level.
  static constexpr float taps[3] = {0.25f, 0.5f, 0.25f};
  (void)base::parallel_bands(0, out.height, 8, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < out.width; ++x)
        for (std::uint32_t c = 0; c < channels; ++c) {
          float sum = 0;
          for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
              sum += taps[j + 1] * taps[i + 1] * src(2 * x + i, 2 * y + j, c);
          out.data[(std::size_t(y) * out.width + std::size_t(x)) * channels + c] = sum;
        }
  });
  return out;
}

// Bilinear enlargement of `small` to the size of `like`.
std::vector<float> expand(const Level &small, const Level &like, std::uint32_t channels) {
  std::vector<float> out(std::size_t(like.width) * like.height * channels);
  (void)base::parallel_bands(0, like.height, 8, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y) {
      // This works out to y / 2, matching reduce, which centres small row y on row 2y. Row 3 lands
      // at 1.5, halfway between small rows 1 and 2.
      const double sy = std::clamp((double(y) - 0.5) / 2.0 + 0.25, 0.0, double(small.height - 1));
      const std::int64_t iy = std::int64_t(sy);
      // On the last small row both neighbours are the same row, so nothing past the end is read.
      const std::int64_t jy = std::min<std::int64_t>(iy + 1, small.height - 1);
      const float fy = float(sy - double(iy));
      for (std::int64_t x = 0; x < like.width; ++x) {
        const double sx = std::clamp((double(x) - 0.5) / 2.0 + 0.25, 0.0, double(small.width - 1));
        const std::int64_t ix = std::int64_t(sx);
        const std::int64_t jx = std::min<std::int64_t>(ix + 1, small.width - 1);
        const float fx = float(sx - double(ix));
        for (std::uint32_t c = 0; c < channels; ++c) {
          const auto v = [&](std::int64_t px, std::int64_t py) {
            return small.data[(std::size_t(py) * small.width + std::size_t(px)) * channels + c];
          };
          const float top = v(ix, iy) * (1 - fx) + v(jx, iy) * fx;
          const float bottom = v(ix, jy) * (1 - fx) + v(jx, jy) * fx;
          out[(std::size_t(y) * like.width + std::size_t(x)) * channels + c] =
              top * (1 - fy) + bottom * fy;
        }
      }
    }
  });
  return out;
}

// The base comes first and each further level is reduced from the one before. Even with bands at 0
// or 1 the result holds the base.
std::vector<Level> gaussian_pyramid(Level base, std::uint32_t channels, std::uint32_t bands) {
  std::vector<Level> levels{std::move(base)};
  while (levels.size() < bands)
    levels.push_back(reduce(levels.back(), channels));
  return levels;
}

// Two-pass chamfer (3-4) distance from the nearest pixel outside the layer (alpha at most one
// half, or beyond the plane's edge); 0 outside.
FloatPlane inside_distance(const FloatPlane &alpha, std::uint32_t width, std::uint32_t height) {
  // Larger than any real distance, so it marks covered pixels that no path from outside has
  // reached yet.
  constexpr float far = 1e30f;
  FloatPlane d(alpha.size());
  for (std::size_t i = 0; i < d.size(); ++i)
    d[i] = alpha[i] > 0.5f ? far : 0.0f;
  const auto get = [&](std::int64_t x, std::int64_t y) {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : d[at(width, x, y)];
  };
  // Distances spread from the left and from above, so the scan must run in this direction to meet
  // neighbours that are already updated. In a fully covered plane the corner gets 3, and the pixel
  // one step in on both axes gets 6 when the other edges are farther away.
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      float &v = d[at(width, x, y)];
      if (v > 0)
        v = std::min({v, get(x - 1, y) + 3, get(x, y - 1) + 3, get(x - 1, y - 1) + 4,
                      get(x + 1, y - 1) + 4});
    }
  // The mirrored scan brings in distances from the right and below; it relies on the first scan
  // being complete.
  for (std::int64_t y = height - 1; y >= 0; --y)
    for (std::int64_t x = width - 1; x >= 0; --x) {
      float &v = d[at(width, x, y)];
      if (v > 0)
        v = std::min({v, get(x + 1, y) + 3, get(x, y + 1) + 3, get(x + 1, y + 1) + 4,
                      get(x - 1, y + 1) + 4});
    }
  return d;
}

} // namespace

// Gives each pixel to exactly one layer. The comparison is strict, so a tie goes to the earlier
// layer, and a pixel that no layer covers falls to layer 0. Every plane must hold width times
// height samples.
std::vector<FloatPlane> focus_select_masks(std::uint32_t width, std::uint32_t height,
                                           std::span<const FloatPlane> luma,
                                           std::span<const FloatPlane> alpha) {
  const std::size_t layers = std::min(luma.size(), alpha.size());
  std::vector<FloatPlane> sharp;
  for (std::size_t l = 0; l < layers; ++l)
    sharp.push_back(sharpness(luma[l], alpha[l], width, height));
  std::vector<FloatPlane> masks(layers, FloatPlane(std::size_t(width) * height, 0.0f));
  for (std::size_t i = 0; layers > 0 && i < masks[0].size(); ++i) {
    std::size_t winner = 0;
    for (std::size_t l = 1; l < layers; ++l)
      if (sharp[l][i] > sharp[winner][i])
        winner = l;
    masks[winner][i] = 1.0f;
  }
  return masks;
}

// Counts the halvings until the shorter side drops below 32, at most ten and at least one: 100
// goes to 50 and then 25, which gives 2.
std::uint32_t automatic_pyramid_depth(std::uint32_t width, std::uint32_t height) noexcept {
  std::uint32_t side = std::min(width, height), depth = 0;
  while (side >= 32 && depth < 10) {
    side = (side + 1) / 2;
    ++depth;
  }
  return std::max<std::uint32_t>(depth, 1);
}

// Each entry of samples must hold width x height x channels floats and each mask width x height.
// Masks are smoothed along with the image, so coarse tones mix over a wide zone while fine detail
// changes over close to the seam. Surplus samples or masks without a partner are ignored, and with
// no layers the result is all zeros.
std::vector<float> multiband_blend(std::uint32_t width, std::uint32_t height,
                                   std::uint32_t channels,
                                   std::span<const std::vector<float>> samples,
                                   std::span<const FloatPlane> masks, std::uint32_t bands) {
  const std::size_t layers = std::min(samples.size(), masks.size());
  bands = std::max<std::uint32_t>(bands, 1);
  std::vector<Level> sum_pyramid;
  std::vector<Level> weight_pyramid;
  for (std::size_t l = 0; l < layers; ++l) {
    const auto image = gaussian_pyramid({samples[l], width, height}, channels, bands);
    const auto weight = gaussian_pyramid({masks[l], width, height}, 1, bands);
    // The totals take their sizes from the first layer; all layers start from the same width and
    // height, so their levels match.
    if (sum_pyramid.empty()) {
      for (std::uint32_t k = 0; k < bands; ++k) {
        sum_pyramid.push_back(
            {std::vector<float>(image[k].data.size(), 0.0f), image[k].width, image[k].height});
        weight_pyramid.push_back(
            {std::vector<float>(weight[k].data.size(), 0.0f), weight[k].width, weight[k].height});
      }
    }
    for (std::uint32_t k = 0; k < bands; ++k) {
      // The band: this level minus the next one enlarged (the last level is kept whole).
      std::vector<float> band = image[k].data;
      if (k + 1 < bands) {
        const std::vector<float> coarser = expand(image[k + 1], image[k], channels);
        for (std::size_t i = 0; i < band.size(); ++i)
          band[i] -= coarser[i];
      }
      // Image and weight levels are reduced from equal sizes, so p names the same pixel in both.
      for (std::size_t p = 0; p < weight[k].data.size(); ++p) {
        const float w = weight[k].data[p];
        weight_pyramid[k].data[p] += w;
        for (std::uint32_t c = 0; c < channels; ++c)
          sum_pyramid[k].data[p * channels + c] += band[p * channels + c] * w;
      }
    }
  }
  if (sum_pyramid.empty())
    return std::vector<float>(std::size_t(width) * height * channels, 0.0f);
  for (std::uint32_t k = 0; k < bands; ++k)
    for (std::size_t p = 0; p < weight_pyramid[k].data.size(); ++p) {
      // Smoothed weights need not add up to 1, so the sum is divided by their total. Bands 2 and
      // 4, each weighted 0.25, give 1.5 / 0.5 = 3.
      const float w = weight_pyramid[k].data[p];
      for (std::uint32_t c = 0; c < channels; ++c)
        sum_pyramid[k].data[p * channels + c] =
            w > 0 ? sum_pyramid[k].data[p * channels + c] / w : 0;
    }
  // Runs from the second coarsest level down to 0, because each level must be complete before it
  // is enlarged into the next finer one. A single band skips the loop.
  for (std::uint32_t k = bands - 1; k-- > 0;) {
    const std::vector<float> coarser = expand(sum_pyramid[k + 1], sum_pyramid[k], channels);
    for (std::size_t i = 0; i < coarser.size(); ++i)
      sum_pyramid[k].data[i] += coarser[i];
  }
  std::vector<float> out = std::move(sum_pyramid[0].data);
  // Nothing covers a pixel whose full-resolution masks are all zero.
  for (std::size_t p = 0; p < weight_pyramid[0].data.size(); ++p)
    if (weight_pyramid[0].data[p] <= 0)
      for (std::uint32_t c = 0; c < channels; ++c)
        out[p * channels + c] = 0;
  return out;
}

// A pixel goes to the layer with the greatest inside distance, which places seams about midway
// through overlaps. Ties go to the layer that comes first in order, and layers not listed there
// win nothing. A pixel outside all listed layers stays zero in every mask, and multiband_blend
// then outputs zero for it.
std::vector<FloatPlane> seam_masks(std::uint32_t width, std::uint32_t height,
                                   std::span<const FloatPlane> alpha,
                                   std::span<const std::size_t> order) {
  std::vector<FloatPlane> depth;
  for (const FloatPlane &a : alpha)
    depth.push_back(inside_distance(a, width, height));
  std::vector<FloatPlane> masks(alpha.size(), FloatPlane(std::size_t(width) * height, 0.0f));
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    std::optional<std::size_t> winner;
    // Indices beyond the given planes are skipped. Requiring a distance above 0 keeps uncovered
    // layers out of the contest.
    for (const std::size_t l : order)
      if (l < depth.size() && depth[l][i] > 0 && (!winner || depth[l][i] > depth[*winner][i]))
        winner = l;
    if (winner)
      masks[*winner][i] = 1.0f;
  }
  return masks;
}

} // namespace algo
