/*
 * Works on byte masks in which a nonzero byte marks a hole cell: grows them, measures how deep the
 * holes go, and fills a float plane smoothly across them. harmonic_fill is a multigrid-style
 * solver: it shrinks the plane by half, calls itself on the small one, interpolates the answer
 * back into the hole and lets relax smooth what is left. Known cells act as fixed boundary values
 * and are not written. Cancelling ends the work early with a partly filled plane, so the caller
 * has to check for it.
 */
#include "algo/hole_masks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

// The overflow test matters: 2^32 by 2^32 would wrap to 0 and match an empty mask.
bool sizes_match(std::uint64_t w, std::uint64_t h, std::size_t length) noexcept {
  std::uint64_t n = 0;
  return !__builtin_mul_overflow(w, h, &n) && n == length;
}

// Gauss-Seidel over-relaxation of the cells to fill, in index order; stops when the largest
// change of a sweep is below 2e-5, after max_sweeps, or when the cancel check says stop.
void relax(std::size_t w, std::size_t h, std::span<const std::uint8_t> mask, std::span<float> p,
           float factor, int max_sweeps, const base::CancelCheck &cancel) {
  for (int sweep = 0; sweep < max_sweeps; ++sweep) {
    if (base::cancelled(cancel))
      return;
    float largest = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        if (!mask[i])
          continue;
        // Averages only the neighbours inside the plane, so a corner uses two and the outer border
        // adds no value of its own. A 1 x 1 plane has none and is skipped.
        float sum = 0;
        int n = 0;
        if (x > 0)
          sum += p[i - 1], ++n;
        if (x + 1 < w)
          sum += p[i + 1], ++n;
        if (y > 0)
          sum += p[i - w], ++n;
        if (y + 1 < h)
          sum += p[i + w], ++n;
        if (n == 0)
          continue;
        // A factor above 1 overshoots the average to converge faster: from 0 with neighbours at 1
        // and factor 1.85 the cell moves to 1.85. Updated in place, so later cells of the same
        // sweep already see it; the visiting order is part of the result.
        const float change = factor * (sum / static_cast<float>(n) - p[i]);
        p[i] += change;
        largest = std::max(largest, std::fabs(change));
      }
    if (largest < 2e-5f)
      return;
  }
}

} // namespace

std::vector<std::uint8_t> dilate_mask_axis(std::span<const std::uint8_t> mask, std::size_t width,
                                           std::size_t height, std::size_t radius, bool rows) {
  std::vector<std::uint8_t> out(mask.size(), 0);
  // One routine serves both directions: a line is a row or a column, and at() turns a position on
  // it into a mask index.
  const std::size_t lines = rows ? height : width, len = rows ? width : height;
  const auto at = [&](std::size_t line, std::size_t j) {
    return rows ? line * width + j : j * width + line;
  };
  for (std::size_t line = 0; line < lines; ++line) {
    std::size_t count = 0;
    // Window [j - radius, j + radius]: add the entering byte, drop the leaving one.
    for (std::size_t j = 0; j < std::min(radius, len); ++j)
      count += mask[at(line, j)] != 0;
    // The seed loop counted positions 0 to radius - 1, so the first step adds position radius.
    // With radius 1 and only position 2 of 5 set, the output is 0 1 1 1 0.
    for (std::size_t j = 0; j < len; ++j) {
      if (j + radius < len)
        count += mask[at(line, j + radius)] != 0;
      if (j > radius)
        count -= mask[at(line, j - radius - 1)] != 0;
      out[at(line, j)] = count > 0;
    }
  }
  return out;
}

// Growing along rows and then columns gives a square of side 2 * radius + 1 around each set cell.
// A zero radius or a size mismatch returns the mask bytes unchanged, not reduced to 0 and 1.
std::vector<std::uint8_t> dilate_mask(std::size_t width, std::size_t height,
                                      std::span<const std::uint8_t> mask, std::size_t radius) {
  if (radius == 0 || !sizes_match(width, height, mask.size()))
    return {mask.begin(), mask.end()};
  const std::vector<std::uint8_t> across = dilate_mask_axis(mask, width, height, radius, true);
  return dilate_mask_axis(across, width, height, radius, false);
}

// Largest distance from a hole cell to the nearest known cell, a diagonal step counting as one: a
// 5 x 5 hole ringed by known cells gives 3. The plane's border does not count as known, so a mask
// that is all hole returns the largest uint32. A size mismatch gives 0, as does a mask with no
// hole.
std::uint32_t max_hole_distance(std::uint64_t width, std::uint64_t height,
                                std::span<const std::uint8_t> mask) {
  if (!sizes_match(width, height, mask.size()))
    return 0;
  constexpr std::uint32_t kFar = std::numeric_limits<std::uint32_t>::max();
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<std::uint32_t> d(mask.size());
  for (std::size_t i = 0; i < d.size(); ++i)
    d[i] = mask[i] ? kFar : 0;
  const auto step = [&](std::size_t i, std::ptrdiff_t x, std::ptrdiff_t y) {
    if (x < 0 || y < 0 || x >= static_cast<std::ptrdiff_t>(w) ||
        y >= static_cast<std::ptrdiff_t>(h))
      return;
    // kFar is kept as it is, because adding 1 would wrap to 0 and look like a known cell.
    const std::uint32_t v = d[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
    d[i] = std::min(d[i], v == kFar ? kFar : v + 1);
  };
  // The first pass carries distances from the left and above, the second from the right and below;
  // both are needed to reach a cell from all sides.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const auto sx = static_cast<std::ptrdiff_t>(x), sy = static_cast<std::ptrdiff_t>(y);
      const std::size_t i = y * w + x;
      step(i, sx - 1, sy), step(i, sx - 1, sy - 1), step(i, sx, sy - 1), step(i, sx + 1, sy - 1);
    }
  for (std::size_t y = h; y-- > 0;)
    for (std::size_t x = w; x-- > 0;) {
      const auto sx = static_cast<std::ptrdiff_t>(x), sy = static_cast<std::ptrdiff_t>(y);
      const std::size_t i = y * w + x;
      step(i, sx + 1, sy), step(i, sx + 1, sy + 1), step(i, sx, sy + 1), step(i, sx - 1, sy + 1);
    }
  std::uint32_t deepest = 0;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (mask[i])
      deepest = std::max(deepest, d[i]);
  return deepest;
}

void harmonic_fill(std::size_t w, std::size_t h, std::span<const std::uint8_t> mask,
                   std::span<float> plane, int depth, const base::CancelCheck &cancel) {
  if (base::cancelled(cancel) || mask.size() != w * h || plane.size() != w * h)
    return;
  std::size_t to_fill = 0;
  double fixed_sum = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i])
      ++to_fill;
    else
      fixed_sum += plane[i];
  }
  const std::size_t fixed = mask.size() - to_fill;
  // With nothing to fill, or no known value to fill from, the plane stays as it came in.
  if (to_fill == 0 || fixed == 0)
    return;
  // Small enough to solve directly: start at the mean of the known cells and relax for up to 2000
  // sweeps. The depth test bounds the recursion, which callers start at 0.
  if (depth > 15 || w < 8 || h < 8 || to_fill <= 64) {
    const auto mean = static_cast<float>(fixed_sum / static_cast<double>(fixed));
    for (std::size_t i = 0; i < mask.size(); ++i)
      if (mask[i])
        plane[i] = mean;
    relax(w, h, mask, plane, 1.85f, 2000, cancel);
    return;
  }
  // Rounded up so that an odd last row or column keeps a cell: width 9 gives 5, the last covering
  // one column.
  const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<std::uint8_t> coarse_mask(cw * ch, 1);
  std::vector<float> coarse(cw * ch, 0.0f);
  for (std::size_t cy = 0; cy < ch; ++cy)
    for (std::size_t cx = 0; cx < cw; ++cx) {
      float sum = 0;
      int n = 0;
      for (std::size_t y = 2 * cy; y < std::min(h, 2 * cy + 2); ++y)
        for (std::size_t x = 2 * cx; x < std::min(w, 2 * cx + 2); ++x)
          if (!mask[y * w + x])
            sum += plane[y * w + x], ++n;
      // One known pixel is enough to make the coarse cell known, with the mean of just its known
      // pixels. Holes therefore thin out at each level.
      if (n > 0) {
        coarse_mask[cy * cw + cx] = 0;
        coarse[cy * cw + cx] = sum / static_cast<float>(n);
      }
    }
  harmonic_fill(cw, ch, coarse_mask, coarse, depth + 1, cancel);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      if (!mask[y * w + x])
        continue;
      // Maps pixel centres to coarse cell centres: x = 3 gives 1.25, so cells 1 and 2 weigh 0.75
      // and 0.25. At x = 0 the result is -0.25 and is clamped to 0.
      const float fx =
          std::clamp((static_cast<float>(x) + 0.5f) / 2 - 0.5f, 0.0f, static_cast<float>(cw - 1));
      const float fy =
          std::clamp((static_cast<float>(y) + 0.5f) / 2 - 0.5f, 0.0f, static_cast<float>(ch - 1));
      const auto x0 = static_cast<std::size_t>(fx), y0 = static_cast<std::size_t>(fy);
      const std::size_t x1 = std::min(x0 + 1, cw - 1), y1 = std::min(y0 + 1, ch - 1);
      const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
      const float top = coarse[y0 * cw + x0] * (1 - tx) + coarse[y0 * cw + x1] * tx;
      const float bottom = coarse[y1 * cw + x0] * (1 - tx) + coarse[y1 * cw + x1] * tx;
      plane[y * w + x] = top * (1 - ty) + bottom * ty;
    }
  // The interpolated start is already close, so 30 sweeps with a milder factor serve to smooth it
  // into the known edge.
  relax(w, h, mask, plane, 1.7f, 30, cancel);
}

} // namespace algo
