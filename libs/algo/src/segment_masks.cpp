/*
 * Tidies binary masks and prepares colour samples and contrast for segmentation. Set pixels are
 * grouped 8-connected and holes 4-connected, both by one flood fill whose labels index the sizes
 * and other per-region tables, with label 0 for pixels outside the grouping. The filters finish
 * labelling before they decide by size, seed or colour cost, so writing the output does not
 * disturb the decisions. Masks are row-major.
 */
#include "algo/segment_masks.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

ComponentLabels label_components(std::span<const std::uint8_t> mask, std::size_t w, std::size_t h,
                                 bool diagonals) {
  // The zero entry for label 0 lets labels index sizes directly and leaves a largest size to read
  // even when the mask is empty.
  ComponentLabels out{std::vector<std::uint32_t>(w * h, 0), {0}};
  std::vector<std::size_t> stack;
  std::uint32_t next = 1;
  for (std::size_t start = 0; start < w * h; ++start) {
    if (!mask[start] || out.labels[start])
      continue;
    out.sizes.push_back(0);
    // Labelled when pushed rather than when popped, so no pixel enters the stack twice and is
    // counted twice.
    out.labels[start] = next;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      stack.pop_back();
      ++out.sizes[next];
      const auto x = std::int64_t(p % w), y = std::int64_t(p / w);
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonals && dx != 0 && dy != 0))
            continue;
          const std::int64_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= std::int64_t(w) || ny >= std::int64_t(h))
            continue;
          const std::size_t q = std::size_t(ny) * w + std::size_t(nx);
          if (mask[q] && !out.labels[q]) {
            out.labels[q] = next;
            stack.push_back(q);
          }
        }
    }
    ++next;
  }
  return out;
}

// The 4-connected regions of the mask's zero pixels and which of them touch the border.
struct Holes {
  ComponentLabels regions;
  std::vector<std::uint8_t> border;
};

// Holes use 4-connectivity because parts use 8. In a 3 by 3 mask with only the four side midpoints
// set, those join diagonally and enclose the centre, whereas an 8-connected background would leak
// out through the corners.
Holes background_regions(std::span<const std::uint8_t> mask, std::size_t w, std::size_t h) {
  std::vector<std::uint8_t> complement(w * h);
  for (std::size_t i = 0; i < w * h; ++i)
    complement[i] = mask[i] == 0;
  Holes holes{label_components4(complement, w, h), {}};
  holes.border.assign(holes.regions.sizes.size(), 0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      if (y == 0 || x == 0 || y + 1 == h || x + 1 == w)
        holes.border[holes.regions.labels[y * w + x]] = 1;
  // Label 0 marks the set pixels here; counting it as border keeps them from being taken for a
  // hole.
  holes.border[0] = 1;
  return holes;
}

// Negative values and NaN give 0, as converting them directly to an unsigned integer can be
// undefined.
std::uint64_t truncated(float value) { return value > 0 ? std::uint64_t(value) : 0; }

} // namespace

ComponentLabels label_components8(std::span<const std::uint8_t> mask, std::size_t width,
                                  std::size_t height) {
  return label_components(mask, width, height, true);
}

ComponentLabels label_components4(std::span<const std::uint8_t> mask, std::size_t width,
                                  std::size_t height) {
  return label_components(mask, width, height, false);
}

std::vector<std::uint8_t> filter_components(std::span<const std::uint8_t> mask, std::size_t width,
                                            std::size_t height, float keep_ratio,
                                            float hole_ratio) {
  const ComponentLabels parts = label_components8(mask, width, height);
  std::vector<std::uint8_t> kept(width * height, 0);
  const std::uint64_t largest = *std::max_element(parts.sizes.begin(), parts.sizes.end());
  if (largest == 0)
    return kept;
  // Rounded up, so a part must reach the full ratio: largest 10 and keep_ratio 0.25 give 3, and a
  // part of 2 is dropped.
  const std::uint64_t threshold = truncated(std::ceil(keep_ratio * float(largest)));
  std::uint64_t kept_pixels = 0;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (parts.labels[i] && parts.sizes[parts.labels[i]] >= threshold) {
      kept[i] = 1;
      ++kept_pixels;
    }
  // Rounded down: 10 kept pixels and hole_ratio 0.25 fill holes of up to 2 pixels.
  const std::uint64_t hole_limit = truncated(hole_ratio * float(kept_pixels));
  // Taken from kept, not mask, so a dropped speck inside a hole counts towards the area of that
  // hole.
  const Holes holes = background_regions(kept, width, height);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::uint32_t r = holes.regions.labels[i];
    if (!holes.border[r] && holes.regions.sizes[r] <= hole_limit)
      kept[i] = 1;
  }
  return kept;
}

std::vector<std::uint8_t> keep_seeded_components(std::span<const std::uint8_t> mask,
                                                 std::span<const std::uint8_t> seeds,
                                                 std::size_t width, std::size_t height) {
  const ComponentLabels parts = label_components8(mask, width, height);
  std::vector<std::uint8_t> marked(parts.sizes.size(), 0);
  // seeds may be shorter than the mask, and a seed on an unset pixel marks nothing.
  for (std::size_t i = 0; i < std::min(seeds.size(), width * height); ++i)
    if (seeds[i] && parts.labels[i])
      marked[parts.labels[i]] = 1;
  std::vector<std::uint8_t> out(width * height);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = marked[parts.labels[i]] && parts.labels[i] ? 1 : 0;
  return out;
}

std::vector<std::uint8_t> fill_holes_by_model(std::span<const std::uint8_t> mask,
                                              const RgbImage &image,
                                              const GaussianMixture &foreground,
                                              const GaussianMixture &background, float small_ratio,
                                              float large_ratio) {
  const std::size_t w = image.width, h = image.height;
  std::vector<std::uint8_t> out(mask.begin(), mask.end());
  if (mask.size() < w * h)
    return out;
  std::uint64_t area = 0;
  // Adds the values themselves, so this is a pixel count only for a mask of 0 and 1.
  for (std::size_t i = 0; i < w * h; ++i)
    area += mask[i];
  const std::uint64_t small = truncated(small_ratio * float(area));
  const std::uint64_t large = truncated(large_ratio * float(area));
  const Holes holes = background_regions(mask, w, h);
  const auto &sizes = holes.regions.sizes;
  std::vector<double> fg(sizes.size(), 0.0), bg(sizes.size(), 0.0);
  // Enclosed holes fall into three bands. With area 80 and ratios 0.125 and 0.5, up to 10 pixels
  // are filled outright, 11 to 40 are judged by summed colour cost, and 41 or more stay open.
  const auto candidate = [&](std::uint32_t r) { return !holes.border[r] && sizes[r] <= large; };
  for (std::size_t i = 0; i < w * h; ++i) {
    const std::uint32_t r = holes.regions.labels[i];
    if (candidate(r) && sizes[r] > small) {
      fg[r] += double(gmm_colour_cost(foreground, image.pixels[i]));
      bg[r] += double(gmm_colour_cost(background, image.pixels[i]));
    }
  }
  for (std::size_t i = 0; i < w * h; ++i) {
    const std::uint32_t r = holes.regions.labels[i];
    // A tie fills the hole, and a NaN total leaves it open.
    if (candidate(r) && (sizes[r] <= small || bg[r] >= fg[r]))
      out[i] = 1;
  }
  return out;
}

std::optional<RegionMask> trim_mask(RegionMask mask) {
  const std::int64_t width =
      mask.rect.x1 > mask.rect.x0 ? std::int64_t(mask.rect.x1) - mask.rect.x0 : 0;
  if (width == 0 || std::int64_t(mask.coverage.size()) < width)
    return std::nullopt;
  // The row count comes from coverage, not from the rectangle, and a partial last row is ignored:
  // width 4 and 10 values give 2 rows.
  const std::int64_t rows = std::int64_t(mask.coverage.size()) / width;
  std::int64_t min_x = width, max_x = -1, min_y = rows, max_y = -1;
  for (std::int64_t y = 0; y < rows; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      if (mask.coverage[std::size_t(y * width + x)]) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
  if (max_x < 0)
    return std::nullopt;
  if (min_x == 0 && min_y == 0 && max_x == width - 1 && max_y == rows - 1)
    return mask;
  // The far edges are exclusive, hence the + 1: x0 = 10 with columns 2 to 4 covered gives 12 to
  // 15.
  RegionMask out{{},
                 {std::int32_t(mask.rect.x0 + min_x), std::int32_t(mask.rect.y0 + min_y),
                  std::int32_t(mask.rect.x0 + max_x + 1), std::int32_t(mask.rect.y0 + max_y + 1)}};
  out.coverage.reserve(std::size_t((max_x - min_x + 1) * (max_y - min_y + 1)));
  for (std::int64_t y = min_y; y <= max_y; ++y) {
    const auto row = mask.coverage.begin() + std::ptrdiff_t(y * width);
    out.coverage.insert(out.coverage.end(), row + min_x, row + max_x + 1);
  }
  return out;
}

std::vector<Colour3> thin_samples(std::span<const Colour3> samples, std::size_t limit) {
  if (samples.size() <= limit)
    return {samples.begin(), samples.end()};
  // Rounded up so the result never exceeds limit, which must not be zero here: 100000 samples and
  // limit 40000 give step 3 and 33334 samples.
  const std::size_t step = (samples.size() + limit - 1) / limit;
  std::vector<Colour3> out;
  out.reserve((samples.size() - 1) / step + 1);
  for (std::size_t i = 0; i < samples.size(); i += step)
    out.push_back(samples[i]);
  return out;
}

// Gives the inverse of twice the mean squared colour difference, so a pair of average contrast
// weighs 50 * exp(-0.5), about 30.3, in add_grid_edges_contrast. The four directions match the
// forward steps of the grid cut, so each pair counts once.
float grabcut_beta(const RgbImage &image) {
  const auto w = std::int64_t(image.width), h = std::int64_t(image.height);
  double total = 0;
  std::uint64_t n = 0;
  const auto pair = [&](std::int64_t p, std::int64_t q) {
    const auto &a = image.pixels[std::size_t(p)], &b = image.pixels[std::size_t(q)];
    const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    total += double(d2 * d2 + (d1 * d1 + d0 * d0));
    ++n;
  };
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t p = y * w + x;
      if (x + 1 < w)
        pair(p, p + 1);
      if (y + 1 < h)
        pair(p, p + w);
      if (x + 1 < w && y + 1 < h)
        pair(p, p + w + 1);
      if (x >= 1 && y + 1 < h)
        pair(p, p + w - 1);
    }
  // A flat or single-pixel image would divide by zero; 0 instead gives every pair the full
  // contrast weight of 50.
  if (total <= 1e-12 || n == 0)
    return 0.0f;
  return float(double(n) / (2.0 * total));
}

} // namespace algo
