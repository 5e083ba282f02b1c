/*
 * Reads float images at whole and fractional positions, and reduces a pixel to one brightness
 * value. The bilinear samplers share bilinear_taps, which yields four neighbours with weights;
 * sample_bilinear resolves them through float_image_tap and its edge mode, while
 * sample_bilinear_clamped moves the position into the bounds first and reads memory directly.
 * Where alpha weighting or premultiplying is asked for, the last channel is taken as alpha.
 */
#include "algo/image_sampling.hpp"

#include "raster/pixel_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

// Casting an out-of-range float to an integer is undefined, so NaN becomes 0 and the rest
// saturates. The upper test uses >= because the largest int32 rounds up to 2^31 as a float, which
// no longer fits.
std::int32_t floor_to_i32(float v) noexcept {
  if (!(v == v))
    return 0;
  const float f = std::floor(v);
  if (f <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (f >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

std::int32_t add_sat(std::int32_t a, std::int32_t b) noexcept {
  const std::int64_t s = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The remainder takes the sign of the dividend, so negatives are shifted up: v = 9 with lo = 10
// and size 4 gives -1, then 3, then 13. The size must be positive.
std::int32_t wrap(std::int32_t v, std::int32_t lo, std::int64_t size) noexcept {
  std::int64_t r = (std::int64_t{v} - lo) % size;
  if (r < 0)
    r += size;
  return static_cast<std::int32_t>(lo + r);
}

// Weight w[i] belongs to column x[i & 1] and row y[i >> 1].
struct Taps {
  std::int32_t x[2];
  std::int32_t y[2];
  float w[4];
};

// Fractions 0.25 across and 0.5 down give weights 0.375, 0.125, 0.375, 0.125. A NaN or infinite
// position gives NaN weights, which fail the callers' "> 0" test and add nothing.
Taps bilinear_taps(float px, float py) noexcept {
  const std::int32_t ix = floor_to_i32(px);
  const std::int32_t iy = floor_to_i32(py);
  const float fx = px - std::floor(px);
  const float fy = py - std::floor(py);
  return {{ix, add_sat(ix, 1)},
          {iy, add_sat(iy, 1)},
          {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
}

std::vector<float> crop(const FloatImage &src, const geom::IntRect &rect, bool premultiply) {
  const std::size_t c = src.channels;
  std::vector<float> out(static_cast<std::size_t>(rect.width()) *
                         static_cast<std::size_t>(rect.height()) * c);
  float *dst = out.data();
  for (std::int32_t y = rect.y0; y < rect.y1 && !out.empty(); ++y) {
    // dst advances for skipped pixels too, which keeps the output aligned with rect.
    for (std::int32_t x = rect.x0; x < rect.x1; ++x, dst += c) {
      if (!src.contains(x, y))
        continue; // the result is already zero
      const float *p = src.data.data() + src.index(x, y);
      const float a = premultiply && c > 0 ? p[c - 1] : 1.0f;
      for (std::size_t k = 0; k + 1 < c; ++k)
        dst[k] = p[k] * a;
      if (c > 0)
        dst[c - 1] = p[c - 1];
    }
  }
  return out;
}

} // namespace

std::vector<float> float_image_crop(const FloatImage &src, const geom::IntRect &rect) {
  return crop(src, rect, false);
}

std::vector<float> float_image_crop_padded(const FloatImage &src, const geom::IntRect &rect,
                                           bool premultiply) {
  return crop(src, rect, premultiply);
}

// Repeat here repeats the border pixel, and modes other than Transparent and Repeat tile: for
// columns 0 to 3, x = 5 reads column 3 under Repeat and column 1 when tiled.
float float_image_tap(const FloatImage &src, std::int32_t x, std::int32_t y, std::size_t channel,
                      EdgeMode edge, const geom::IntRect &bounds) noexcept {
  // Must come first: empty bounds would give std::clamp a reversed range and wrap a zero size.
  if (bounds.empty())
    return 0.0f;
  const bool inside = x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1;
  if (!inside) {
    if (edge == EdgeMode::Transparent)
      return 0.0f;
    if (edge == EdgeMode::Repeat) {
      x = std::clamp(x, bounds.x0, bounds.x1 - 1);
      y = std::clamp(y, bounds.y0, bounds.y1 - 1);
    } else {
      x = wrap(x, bounds.x0, bounds.width());
      y = wrap(y, bounds.y0, bounds.height());
    }
  }
  // The bounds may reach beyond the stored pixels; those positions read as 0.
  if (!src.contains(x, y))
    return 0.0f;
  return src.data[src.index(x, y) + channel];
}

void sample_bilinear(const FloatImage &src, float x, float y, EdgeMode edge,
                     const geom::IntRect &bounds, bool alpha_weighted,
                     std::span<float> out) noexcept {
  std::fill(out.begin(), out.end(), 0.0f);
  const std::size_t c = src.channels;
  // Pixel centres lie at half positions, so x = 2.5 lands on column 2 alone.
  const Taps t = bilinear_taps(x - 0.5f, y - 0.5f);
  if (!alpha_weighted) {
    const std::size_t n = std::min(c, out.size());
    for (int i = 0; i < 4; ++i) {
      if (!(t.w[i] > 0))
        continue;
      for (std::size_t k = 0; k < n; ++k)
        out[k] += float_image_tap(src, t.x[i & 1], t.y[i >> 1], k, edge, bounds) * t.w[i];
    }
    return;
  }
  if (c == 0)
    return;
  const std::size_t n = std::min(c - 1, out.size());
  float total = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (!(t.w[i] > 0))
      continue;
    const float a = float_image_tap(src, t.x[i & 1], t.y[i >> 1], c - 1, edge, bounds);
    // Colours are weighted by alpha so that transparent neighbours do not bleed in: an opaque 1.0
    // and a clear pixel at half weight each sum to 0.5, and dividing by the total 0.5 restores 1.0
    // with alpha 0.5.
    for (std::size_t k = 0; k < n; ++k)
      out[k] += float_image_tap(src, t.x[i & 1], t.y[i >> 1], k, edge, bounds) * a * t.w[i];
    total += a * t.w[i];
  }
  if (out.empty() || c <= 1)
    return;
  if (total > 0)
    for (std::size_t k = 0; k < n; ++k)
      out[k] /= total;
  out[c - 1] = total;
}

// Adds to out without clearing it, and with alpha weighting leaves the colours premultiplied, so
// the caller zeroes out beforehand and divides afterwards if needed. A non-finite position or
// empty bounds leaves out untouched.
void sample_bilinear_clamped(const FloatImage &src, float x, float y, const geom::IntRect &bounds,
                             bool alpha_weighted, std::span<float> out) noexcept {
  if (!std::isfinite(x) || !std::isfinite(y) || bounds.empty())
    return;
  const float px = std::min(static_cast<float>(bounds.x1 - 1),
                            std::max(static_cast<float>(bounds.x0), x - 0.5f));
  const float py = std::min(static_cast<float>(bounds.y1 - 1),
                            std::max(static_cast<float>(bounds.y0), y - 0.5f));
  Taps t = bilinear_taps(px, py);
  // At px = x1 - 1 the second column would be x1, outside the bounds.
  t.x[1] = std::min(t.x[1], bounds.x1 - 1);
  t.y[1] = std::min(t.y[1], bounds.y1 - 1);
  const std::size_t c = src.channels;
  for (int i = 0; i < 4; ++i) {
    if (!(t.w[i] > 0))
      continue;
    // No check against the image here, so the bounds must lie within it.
    const float *p = src.data.data() + src.index(t.x[i & 1], t.y[i >> 1]);
    if (!alpha_weighted || c < 2) {
      for (std::size_t k = 0; k < c && k < out.size(); ++k)
        out[k] += p[k] * t.w[i];
      continue;
    }
    const float w = t.w[i] * p[c - 1];
    for (std::size_t k = 0; k + 1 < c; ++k)
      out[k] += p[k] * w;
    out[c - 1] += w;
  }
}

// RGB is weighted directly, so (1, 0.5, 0) gives 0.5925. Indexed, CMYK and multichannel pixels are
// converted to display colour first, and the remaining modes use their first sample.
float pixel_luminance(color::ColorMode mode, bool has_alpha, std::span<const float> samples) {
  using color::ColorMode;
  if (mode == ColorMode::Rgb)
    return (0.299f * samples[0] + 0.587f * samples[1]) + 0.114f * samples[2];
  if (mode == ColorMode::Indexed || mode == ColorMode::Cmyk || mode == ColorMode::Multichannel) {
    const color::Rgba rgb =
        raster::pixel_to_display_rgba({mode, color::SampleFormat::F32, has_alpha}, samples);
    return (0.299f * rgb[0] + 0.587f * rgb[1]) + 0.114f * rgb[2];
  }
  return samples[0];
}

} // namespace algo
