/*
 * Builds the image pyramid for patch filling and the masks that say where patches may be copied
 * from and where they are needed. build_patch_pyramid picks a level count, appends two texture
 * features to each pixel's colours and then halves the result step by step, using
 * patch_source_centres to see whether a smaller level is still usable. Hole masks treat any
 * nonzero byte as masked. Box sums over the masks and features come from summed-area tables, so
 * their cost does not grow with the window or patch size.
 */
#include "algo/patch_fill_level.hpp"

#include "algo/hole_masks.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

// Weights along one axis; a tap gets the product of two. downsample divides by the weights it
// really used, so they need not add up to 1.
constexpr float kDownWeight[3] = {0.6412f, 0.8007f, 0.6412f};

std::uint64_t effective_radius(std::uint64_t r) noexcept { return r == 0 ? 1 : r; }

// Halves a level, rounding up, so a width of 5 gives 3. Flags and colours have different
// footprints: the flag covers the 2 x 2 block that starts at (2x, 2y), the colours the 3 x 3 block
// centred there.
PatchPyramidLevel downsample(const PatchPyramidLevel &fine, std::size_t channels) {
  const std::size_t stride = channels + 2;
  const auto fw = static_cast<std::size_t>(fine.width), fh = static_cast<std::size_t>(fine.height);
  const std::size_t w = (fw + 1) / 2, h = (fh + 1) / 2;
  PatchPyramidLevel out{std::vector<float>(w * h * stride, 0.0f), std::vector<std::uint8_t>(w * h),
                        w, h};
  std::vector<double> sum(channels);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // One masked pixel in the block is enough, so a coarse pixel marked as known never covers
      // masked content.
      bool hole = false;
      for (std::size_t dy = 0; dy < 2; ++dy)
        for (std::size_t dx = 0; dx < 2; ++dx)
          if (2 * x + dx < fw && 2 * y + dy < fh && fine.hole[(2 * y + dy) * fw + 2 * x + dx])
            hole = true;
      out.hole[y * w + x] = hole;
      std::fill(sum.begin(), sum.end(), 0.0);
      double weights = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const std::int64_t sx = 2 * std::int64_t(x) + dx, sy = 2 * std::int64_t(y) + dy;
          if (sx < 0 || sy < 0 || sx >= std::int64_t(fw) || sy >= std::int64_t(fh))
            continue;
          const std::size_t i = static_cast<std::size_t>(sy) * fw + static_cast<std::size_t>(sx);
          // Masked pixels lend no colour. If no tap is left the colour becomes 0, which can happen
          // only where the coarse pixel is itself in the hole.
          if (fine.hole[i])
            continue;
          const double wgt = double{kDownWeight[dx + 1]} * kDownWeight[dy + 1];
          for (std::size_t c = 0; c < channels; ++c)
            sum[c] += wgt * fine.features[i * stride + c];
          weights += wgt;
        }
      float *px = out.features.data() + (y * w + x) * stride;
      for (std::size_t c = 0; c < channels; ++c)
        px[c] = weights > 0 ? static_cast<float>(sum[c] / weights) : 0.0f;
      // Texture features are taken from one pixel and not averaged again, as they already hold
      // means over a window. The index is in range for odd sizes too: with a width of 5, the last
      // x is 2 and reads column 4.
      const float *corner = fine.features.data() + (2 * y * fw + 2 * x) * stride;
      px[channels] = corner[channels];
      px[channels + 1] = corner[channels + 1];
    }
  return out;
}

} // namespace

// Asks for enough levels to shrink the hole to about the size of a patch. With radius 3, p is 7,
// and a hole distance of 40 asks for ceil(log2(80 / 7)) = 4 levels; a 200 x 200 image allows them,
// at sides of 200, 100, 50 and 25.
std::uint64_t patch_level_count(std::uint64_t width, std::uint64_t height,
                                std::span<const std::uint8_t> mask, std::uint64_t radius) {
  const std::uint64_t p = 2 * effective_radius(radius) + 1;
  const std::uint64_t d = std::min<std::uint64_t>(max_hole_distance(width, height, mask), 1u << 20);
  // A distance of 0 makes the logarithm minus infinity, which the maximum turns into 1.
  const double m =
      std::max(1.0, std::ceil(std::log2(2.0 * static_cast<double>(d) / static_cast<double>(p))));
  const auto most = m >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(m);
  std::uint64_t levels = 1, w = width, h = height;
  // A level is added only if both halved sides still have room for three patches.
  while (levels < most && w / 2 >= 3 * p && h / 2 >= 3 * p) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++levels;
  }
  return levels;
}

// Mean absolute luminance step to the right or lower neighbour, over a window around each known
// pixel. Steps that touch the hole or leave the image are missing from both sum and count, so the
// mask's edge does not read as texture. Masked pixels get 0.
std::vector<float> texture_feature(std::size_t w, std::size_t h, std::span<const std::uint8_t> hole,
                                   std::span<const float> lum, std::uint64_t window,
                                   bool horizontal) {
  // The extra row and column of zeros at the top and left let each box sum use four lookups
  // without a border test.
  std::vector<double> sums((w + 1) * (h + 1), 0.0);
  std::vector<std::uint32_t> counts((w + 1) * (h + 1), 0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      const bool pair = horizontal ? x + 1 < w : y + 1 < h;
      const std::size_t j = horizontal ? i + 1 : i + w;
      double v = 0;
      std::uint32_t n = 0;
      if (pair && !hole[i] && !hole[j]) {
        v = std::fabs(double{lum[j]} - lum[i]);
        n = 1;
      }
      const std::size_t at = (y + 1) * (w + 1) + x + 1;
      sums[at] = v + sums[at - 1] + sums[at - (w + 1)] - sums[at - (w + 2)];
      counts[at] = n + counts[at - 1] + counts[at - (w + 1)] - counts[at - (w + 2)];
    }
  // The box reaches t pixels to either side, so a window of 4 averages over 5 x 5 pixels, fewer at
  // the border.
  const auto t = static_cast<std::int64_t>(window / 2);
  std::vector<float> out(w * h, 0.0f);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      if (hole[y * w + x])
        continue;
      const auto x0 = static_cast<std::size_t>(std::max<std::int64_t>(std::int64_t(x) - t, 0));
      const auto y0 = static_cast<std::size_t>(std::max<std::int64_t>(std::int64_t(y) - t, 0));
      const auto x1 = static_cast<std::size_t>(
          std::min<std::int64_t>(std::int64_t(x) + t + 1, std::int64_t(w)));
      const auto y1 = static_cast<std::size_t>(
          std::min<std::int64_t>(std::int64_t(y) + t + 1, std::int64_t(h)));
      // With the unsigned counts a partial result may wrap below 0; the last addition brings it
      // back.
      const auto box = [&](const auto &table) {
        return table[y1 * (w + 1) + x1] - table[y0 * (w + 1) + x1] - table[y1 * (w + 1) + x0] +
               table[y0 * (w + 1) + x0];
      };
      const std::uint32_t n = box(counts);
      out[y * w + x] = n ? static_cast<float>(box(sums) / n) : 0.0f;
    }
  return out;
}

// A pixel is a source when its whole patch, 2r + 1 wide, lies inside the image and holds no masked
// pixel. The same set is returned twice: as a map for testing a position, and as a list in row
// order for picking one.
PatchSources patch_source_centres(std::size_t w, std::size_t h, std::span<const std::uint8_t> hole,
                                  std::int32_t radius) {
  PatchSources s{std::vector<std::uint8_t>(w * h, 0), {}};
  const auto r = static_cast<std::size_t>(std::max(radius, 0));
  // No patch fits. With w = 10, a radius of 4 leaves columns 4 and 5 as centres and a radius of 5
  // leaves none.
  if (2 * r >= w || 2 * r >= h)
    return s;
  std::vector<std::uint32_t> sat((w + 1) * (h + 1), 0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t at = (y + 1) * (w + 1) + x + 1;
      sat[at] = hole[y * w + x] + sat[at - 1] + sat[at - (w + 1)] - sat[at - (w + 2)];
    }
  for (std::size_t y = r; y + r < h; ++y)
    for (std::size_t x = r; x + r < w; ++x) {
      const std::size_t x0 = x - r, y0 = y - r, x1 = x + r + 1, y1 = y + r + 1;
      const std::uint32_t n = sat[y1 * (w + 1) + x1] - sat[y0 * (w + 1) + x1] -
                              sat[y1 * (w + 1) + x0] + sat[y0 * (w + 1) + x0];
      if (n == 0) {
        s.valid[y * w + x] = 1;
        s.list.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
      }
    }
  return s;
}

// Marks each pixel whose patch overlaps the hole, known pixels near its edge included: the hole
// grown by radius in every direction and clipped to the image.
std::vector<std::uint8_t> patch_target_region(std::size_t w, std::size_t h,
                                              std::span<const std::uint8_t> hole,
                                              std::int32_t radius) {
  std::vector<std::uint8_t> target(w * h, 0);
  const std::int64_t r = radius;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      if (!hole[y * w + x])
        continue;
      for (std::int64_t ty = std::max<std::int64_t>(std::int64_t(y) - r, 0);
           ty <= std::min<std::int64_t>(std::int64_t(y) + r, std::int64_t(h) - 1); ++ty)
        for (std::int64_t tx = std::max<std::int64_t>(std::int64_t(x) - r, 0);
             tx <= std::min<std::int64_t>(std::int64_t(x) + r, std::int64_t(w) - 1); ++tx)
          target[static_cast<std::size_t>(ty) * w + static_cast<std::size_t>(tx)] = 1;
    }
  return target;
}

// Returns the levels with the full size first, or nothing when cancelled. There is always at least
// that first level, which is not tested for sources here, so the caller must do so.
std::optional<std::vector<PatchPyramidLevel>>
build_patch_pyramid(std::size_t w, std::size_t h, std::size_t channels,
                    std::span<const float> image, std::span<const std::uint8_t> hole,
                    std::uint64_t radius, float texture_weight, const PatchFillControl &control) {
  const std::uint64_t levels = patch_level_count(w, h, hole, radius);
  // Four levels give a window of 16; from eight levels on it stays at 256.
  const std::uint64_t window = std::uint64_t{1} << std::min<std::uint64_t>(levels, 8);
  std::vector<float> lum(w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c)
      sum += image[i * channels + c];
    lum[i] = sum / static_cast<float>(channels);
  }
  const std::vector<float> fx = texture_feature(w, h, hole, lum, window, true);
  const std::vector<float> fy = texture_feature(w, h, hole, lum, window, false);
  // With the root, a squared difference of these features is scaled by texture_weight itself. A
  // negative or NaN weight turns them off.
  const float s = std::sqrt(texture_weight > 0 ? texture_weight : 0.0f);
  const std::size_t stride = channels + 2;
  PatchPyramidLevel base{std::vector<float>(w * h * stride), {hole.begin(), hole.end()}, w, h};
  for (std::size_t i = 0; i < w * h; ++i) {
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(i * channels), channels,
                base.features.begin() + static_cast<std::ptrdiff_t>(i * stride));
    base.features[i * stride + channels] = s * fx[i];
    base.features[i * stride + channels + 1] = s * fy[i];
  }
  std::vector<PatchPyramidLevel> pyramid;
  pyramid.push_back(std::move(base));
  const auto r =
      static_cast<std::int32_t>(std::min<std::uint64_t>(effective_radius(radius), INT32_MAX));
  while (pyramid.size() < levels) {
    if (control.stopped())
      return std::nullopt;
    PatchPyramidLevel next = downsample(pyramid.back(), channels);
    // A level without a single hole-free patch would leave the fill nothing to copy, so the
    // pyramid ends at the last usable level and may be shorter than asked for.
    if (patch_source_centres(static_cast<std::size_t>(next.width),
                             static_cast<std::size_t>(next.height), next.hole, r)
            .list.empty())
      break;
    pyramid.push_back(std::move(next));
  }
  return pyramid;
}

} // namespace algo
