/*
 * Delivers rectangles of an image as RGB over mid grey, at full size or reduced by averaging
 * square blocks. The reduced read splits the rectangle into horizontal bands, has the concrete
 * source read each at full size, shrinks it and copies it into its place. That way the full-size
 * rectangle need not be held in one buffer.
 */
#include "algo/segment_source.hpp"

#include "base/parallel.hpp"

#include <algorithm>

namespace algo {
namespace {

// Rounds up for non-negative a and positive b: 65 over 8 gives 9.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Expects four floats, with colour not yet multiplied by alpha. A value of 0.8 at alpha 0.5 gives
// 0.4 + 0.25 = 0.65, and full transparency gives 0.5.
std::array<float, 3> over_grey(const float *p) {
  const float a = std::clamp(p[3], 0.0f, 1.0f);
  return {std::clamp(p[0], 0.0f, 1.0f) * a + (1 - a) * 0.5f,
          std::clamp(p[1], 0.0f, 1.0f) * a + (1 - a) * 0.5f,
          std::clamp(p[2], 0.0f, 1.0f) * a + (1 - a) * 0.5f};
}

} // namespace

RgbImage SegmentSource::read_reduced(const geom::IntRect &rect, std::int64_t factor) const {
  if (factor <= 1)
    return read_full(rect);
  const std::int64_t w = rect.width(), h = rect.height();
  const std::int64_t out_w = ceil_div(w, factor), out_h = ceil_div(h, factor);
  RgbImage out{std::vector<std::array<float, 3>>(std::size_t(out_w * out_h)), std::uint64_t(out_w),
               std::uint64_t(out_h)};
  // Bands are counted in output rows and span about 64 source rows: factor 8 gives 8 rows, factor
  // 100 gives 1.
  const std::int64_t band = std::max<std::int64_t>(1, ceil_div(64, factor));
  const std::int64_t bands = ceil_div(out_h, band);
  (void)base::parallel_bands(0, bands, 1, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t b = first; b < last; ++b) {
      // Bands start at multiples of the factor, so their blocks match those of a reduction in one
      // piece. Each writes only its own output rows, so the order in which they run does not
      // matter.
      const std::int64_t row0 = b * band, row1 = std::min(out_h, row0 + band);
      const geom::IntRect part{
          rect.x0, std::int32_t(rect.y0 + row0 * factor), rect.x1,
          std::int32_t(std::min<std::int64_t>(rect.y1, rect.y0 + row1 * factor))};
      const RgbImage reduced = box_reduce(read_full(part), factor);
      std::copy(reduced.pixels.begin(), reduced.pixels.end(),
                out.pixels.begin() + std::ptrdiff_t(row0 * out_w));
    }
  });
  return out;
}

RgbImage SurfaceSegmentSource::read_full(const geom::IntRect &rect) const {
  const std::size_t n = std::size_t(rect.width() * rect.height());
  return rgba_to_rgb_over_grey(surface_rgba_region(surface_, rect), n, std::uint64_t(rect.width()),
                               std::uint64_t(rect.height()));
}

RgbImage RgbaSegmentSource::read_full(const geom::IntRect &rect) const {
  const std::int64_t w = rect.width(), h = rect.height();
  // Starting from grey means that pixels outside the bounds, or beyond the end of the buffer, need
  // no further handling.
  RgbImage out{std::vector<std::array<float, 3>>(std::size_t(w * h), {0.5f, 0.5f, 0.5f}),
               std::uint64_t(w), std::uint64_t(h)};
  const std::int64_t bw = bounds_.width();
  for (std::int64_t y = 0; y < h; ++y) {
    const std::int64_t sy = rect.y0 + y;
    if (sy < bounds_.y0 || sy >= bounds_.y1)
      continue;
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t sx = rect.x0 + x;
      if (sx < bounds_.x0 || sx >= bounds_.x1)
        continue;
      // Four floats per pixel, counted from the corner of the bounds: 2 rows down and 3 columns
      // right at width 100 start at (200 + 3) * 4 = 812.
      const std::size_t at = std::size_t(((sy - bounds_.y0) * bw + (sx - bounds_.x0)) * 4);
      if (at + 4 <= rgba_.size())
        out.pixels[std::size_t(y * w + x)] = over_grey(rgba_.data() + at);
    }
  }
  return out;
}

RgbImage box_reduce(const RgbImage &image, std::int64_t factor) {
  if (factor < 2)
    return image;
  const auto w = std::int64_t(image.width), h = std::int64_t(image.height);
  const std::int64_t out_w = ceil_div(w, factor), out_h = ceil_div(h, factor);
  RgbImage out{std::vector<std::array<float, 3>>(std::size_t(out_w * out_h)), std::uint64_t(out_w),
               std::uint64_t(out_h)};
  for (std::int64_t i = 0; i < out_h; ++i)
    for (std::int64_t j = 0; j < out_w; ++j) {
      float sum[3] = {0, 0, 0}, count = 0;
      // Blocks at the right and bottom edges average only the pixels that exist: width 10 with
      // factor 4 gives three columns, the last from 2 pixels per row. Rounding the size up leaves
      // at least one pixel per block, so count is not 0.
      for (std::int64_t y = factor * i; y < std::min(h, factor * (i + 1)); ++y)
        for (std::int64_t x = factor * j; x < std::min(w, factor * (j + 1)); ++x) {
          const auto &p = image.pixels[std::size_t(y * w + x)];
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          count += 1;
        }
      out.pixels[std::size_t(i * out_w + j)] = {sum[0] / count, sum[1] / count, sum[2] / count};
    }
  return out;
}

} // namespace algo
