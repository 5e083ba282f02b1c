/*
 * Turns a float selection mask into either a smoothed mask with hard edges or a softly feathered
 * one. Both paths find the box around the nonzero samples, widen it by the reach of the blur and
 * work only there, leaving zeros elsewhere. A horizontal pass over the occupied rows fills an
 * intermediate buffer, and a vertical pass over strips of 64 columns reads it, so the first must
 * finish before the second starts. Parallel bands write to separate elements of the shared buffers
 * and so need no locks.
 */
#include "algo/mask_smooth.hpp"

#include "base/parallel.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr std::uint64_t kLargestRadius = 16777216;

// Exactly 0.5 counts as selected. A NaN fails the comparison and becomes 0.
std::vector<float> thresholded(std::span<const float> mask) {
  std::vector<float> out(mask.size());
  for (std::size_t i = 0; i < mask.size(); ++i)
    out[i] = mask[i] >= 0.5f ? 1.0f : 0.0f;
  return out;
}

// Halves round away from zero, so 2.5 gives 3. NaN and negative radii give 0, and positive
// infinity gives the cap.
std::uint64_t whole_radius(float radius) {
  if (std::isnan(radius) || radius == -INFINITY)
    return 0;
  if (radius == INFINITY)
    return kLargestRadius;
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::round(std::max(radius, 0.0f))),
                                 kLargestRadius);
}

// The running mean of `count` samples along a line, indices clamped so the end values repeat.
template <class Read, class Write>
void clamped_box(std::size_t count, std::uint64_t r, const Read &at, const Write &put) {
  // The count must be at least 1, or this subtraction wraps around.
  const std::size_t last = count - 1;
  const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(last, r));
  // The repeated end values join only when the window reaches past the ends, so a NaN at an
  // end the window does not reach stays out of the sum.
  double sum = 0;
  // The sum starts as the window around sample 0, covering indices -r to r. With count 4 and r 2,
  // m is 2: sample 0 is added twice for indices -2 and -1, then samples 0, 1 and 2 once each. With
  // r 5, m is 3, and sample 3 is added twice more for indices 4 and 5.
  if (r > 0)
    sum += at(0) * static_cast<double>(r);
  if (r > m)
    sum += at(last) * static_cast<double>(r - m);
  for (std::size_t i = 0; i <= m; ++i)
    sum += at(i);
  const double scale = 1.0 / static_cast<double>(2 * r + 1);
  for (std::size_t j = 0; j < count; ++j) {
    put(j, static_cast<float>(sum * scale));
    // Sliding from j to j + 1 brings in index j + r + 1 and drops j - r. Clamping both to the line
    // repeats the end values and keeps the update after the last sample within range.
    const std::uint64_t enter = std::min<std::uint64_t>(last, j + r + 1);
    const std::uint64_t leave = j >= r ? j - r : 0;
    sum += at(static_cast<std::size_t>(enter)) - at(static_cast<std::size_t>(leave));
  }
}

} // namespace

// Returns half-open bounds, or nothing when each sample is zero. A NaN compares unequal to 0 and
// so counts as occupied. The mask must hold width * height samples, which is not checked here.
std::optional<MaskBounds> mask_nonzero_bounds(std::span<const float> mask, std::size_t width,
                                              std::size_t height) {
  // One slot per row lets the bands store their results without sharing, and the merge below then
  // runs on one thread.
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> rows(height);
  // Every row is wanted: no cancel check.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(height), 16, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t y = b; y < e; ++y) {
          const float *row = mask.data() + static_cast<std::size_t>(y) * width;
          std::size_t first = 0;
          while (first < width && row[first] == 0)
            ++first;
          if (first == width)
            continue;
          std::size_t last = width - 1;
          // Needs no lower limit, because the sample at first is known to be nonzero and stops the
          // scan.
          while (row[last] == 0)
            --last;
          rows[static_cast<std::size_t>(y)] = std::pair{first, last};
        }
      });
  std::optional<MaskBounds> bounds;
  for (std::size_t y = 0; y < height; ++y) {
    if (!rows[y])
      continue;
    if (!bounds)
      bounds = MaskBounds{rows[y]->first, y, rows[y]->second + 1, y + 1};
    // Rows arrive in ascending order, so y0 is fixed by the first occupied row and y1 follows the
    // latest one.
    bounds->x0 = std::min(bounds->x0, rows[y]->first);
    bounds->x1 = std::max(bounds->x1, rows[y]->second + 1);
    bounds->y1 = y + 1;
  }
  return bounds;
}

// Applies a box mean across and then down, and thresholds only the final result at 0.5. If the
// dimensions are zero, overflow or disagree with the mask size, it thresholds the input without
// smoothing.
std::vector<float> smooth_selection_mask(std::span<const float> mask, std::size_t width,
                                         std::size_t height, float radius) {
  const std::uint64_t n = base::saturating_mul(width, height);
  if (n == 0 || n == UINT64_MAX || mask.size() != n)
    return thresholded(mask);
  const std::uint64_t r = whole_radius(radius);
  std::vector<float> out(mask.size(), 0.0f);
  const std::optional<MaskBounds> b = mask_nonzero_bounds(mask, width, height);
  if (!b)
    return out;
  // One sample more than the radius makes the border of the widened box zero unless it lies on the
  // mask's own edge. The repeated end values in clamped_box are then the same as for the full
  // line. With x0 = 10 and r = 3 the box starts at 6, whose window 3 to 9 is still empty.
  const std::uint64_t g = base::saturating_add(r, 1);
  const std::size_t ex0 = b->x0 > g ? b->x0 - g : 0, ey0 = b->y0 > g ? b->y0 - g : 0;
  const auto ex1 =
      static_cast<std::size_t>(std::min<std::uint64_t>(base::saturating_add(b->x1, g), width));
  const auto ey1 =
      static_cast<std::size_t>(std::min<std::uint64_t>(base::saturating_add(b->y1, g), height));
  const std::size_t wp = ex1 - ex0, hp = ey1 - ey0, rows = b->y1 - b->y0;
  std::vector<float> mid(rows * wp, 0.0f);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(rows), 8, [&](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i) {
          const float *seg = mask.data() + (b->y0 + static_cast<std::size_t>(i)) * width + ex0;
          float *dst = mid.data() + static_cast<std::size_t>(i) * wp;
          if (r == 0) {
            std::copy(seg, seg + wp, dst);
            continue;
          }
          clamped_box(
              wp, r, [&](std::size_t j) { return static_cast<double>(seg[j]); },
              [&](std::size_t j, float v) { dst[j] = v; });
        }
      });
  // The buffer holds just the occupied rows. The vertical pass subtracts this offset to find them
  // and reads the padding rows above and below as 0.
  const std::size_t offset = b->y0 - ey0;
  const auto strips = static_cast<std::int64_t>((wp + 63) / 64);
  (void)base::parallel_bands(0, strips, 1, [&](std::int64_t s, std::int64_t e) {
    for (std::int64_t strip = s; strip < e; ++strip)
      for (std::size_t col = static_cast<std::size_t>(strip) * 64;
           col < std::min(wp, static_cast<std::size_t>(strip) * 64 + 64); ++col) {
        const auto at = [&](std::size_t v) {
          return v >= offset && v < offset + rows
                     ? static_cast<double>(mid[(v - offset) * wp + col])
                     : 0.0;
        };
        clamped_box(hp, r, at, [&](std::size_t v, float value) {
          out[(ey0 + v) * width + ex0 + col] = value >= 0.5f ? 1.0f : 0.0f;
        });
      }
  });
  return out;
}

} // namespace algo

#include "algo/selection_blur.hpp"

namespace algo {

// Blurs across and then down with line plans for the given sigma and keeps the soft values. Radii
// below 0.1, an empty selection or mismatched dimensions return the mask unchanged, without
// thresholding.
std::vector<float> feather_mask(std::span<const float> mask, std::size_t width, std::size_t height,
                                float radius) {
  float r = radius;
  if (std::isnan(r) || r == -INFINITY)
    r = 0;
  else if (r == INFINITY)
    r = 100000;
  r = std::max(r, 0.0f);
  const std::vector<float> copy(mask.begin(), mask.end());
  const std::uint64_t n = base::saturating_mul(width, height);
  if (n == 0 || n == UINT64_MAX || mask.size() != n || r < 0.1f)
    return copy;
  const std::optional<MaskBounds> b = mask_nonzero_bounds(mask, width, height);
  if (!b)
    return copy;
  const float sigma = std::min(r, 100000.0f);
  // The reach is three sigma rounded up, so a sigma of 2.5 widens the box by 8 samples on each
  // side.
  const auto g = static_cast<std::uint64_t>(std::ceil(3 * sigma));
  const std::size_t ex0 = b->x0 > g ? b->x0 - g : 0, ey0 = b->y0 > g ? b->y0 - g : 0;
  const auto ex1 =
      static_cast<std::size_t>(std::min<std::uint64_t>(base::saturating_add(b->x1, g), width));
  const auto ey1 =
      static_cast<std::size_t>(std::min<std::uint64_t>(base::saturating_add(b->y1, g), height));
  const std::size_t wp = ex1 - ex0, hp = ey1 - ey0, rows = b->y1 - b->y0;
  const SelectionBlurPlan across = selection_blur_plan(sigma, g, wp);
  const SelectionBlurPlan down = selection_blur_plan(sigma, g, hp);
  std::vector<float> mid(rows * wp, 0.0f);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(rows), 8, [&](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i) {
          const std::size_t row = b->y0 + static_cast<std::size_t>(i);
          selection_blur_line(across, mask.subspan(row * width + ex0, wp),
                              std::span(mid).subspan(static_cast<std::size_t>(i) * wp, wp));
        }
      });
  // Strips are rounded up: a width of 150 gives 3 strips, the last one 22 columns wide.
  const std::size_t strips = (wp + 63) / 64;
  std::vector<std::vector<float>> columns(strips);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(strips), 1, [&](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i)
          columns[static_cast<std::size_t>(i)] = selection_blur_strip(
              down, hp, mid, wp, rows, b->y0 - ey0, static_cast<std::size_t>(i));
      });
  std::vector<float> out(mask.size(), 0.0f);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(hp), 16, [&](std::int64_t s, std::int64_t e) {
        for (std::int64_t v = s; v < e; ++v)
          for (std::size_t i = 0; i < strips; ++i) {
            // Each strip result is packed row by row at its own width, so the narrower last strip
            // has to be indexed with ws and not with 64.
            const std::size_t ws = std::min<std::size_t>(64, wp - i * 64);
            for (std::size_t c = 0; c < ws; ++c) {
              // Magnitudes below 1e-7 are written as exact zeros, so that faint blur tails do not
              // count as occupied in a later bounds search.
              const float value = columns[i][static_cast<std::size_t>(v) * ws + c];
              out[(ey0 + static_cast<std::size_t>(v)) * width + ex0 + i * 64 + c] =
                  std::fabs(value) < 1e-7f ? 0.0f : value;
            }
          }
      });
  return out;
}

} // namespace algo
