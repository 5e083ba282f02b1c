/*
 * Reduces noise in a float image by splitting it into one lightness plane and two colour planes,
 * smoothing these with edge-keeping filters and putting them together again. The steps run in a
 * fixed order: block edges, lightness, colour, then sharpening, each working on the planes the
 * previous one left. The source may be larger than the target, so that the filters see pixels
 * around it, and only target pixels are returned.
 */
#include "algo/denoise.hpp"

#include "algo/fxutil.hpp"
#include "algo/image_sampling.hpp"
#include "algo/multi_box_blur.hpp"
#include "color/mode_conversion.hpp"
#include "raster/pixel_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

using color::ColorMode;

enum class Planes { Grey, Lab, Rgb, ViaDisplay };

Planes planes_of(ColorMode mode) {
  if (color::is_grey_like(mode))
    return Planes::Grey;
  if (mode == ColorMode::Lab)
    return Planes::Lab;
  if (mode == ColorMode::Rgb)
    return Planes::Rgb;
  return Planes::ViaDisplay;
}

struct PlaneSet {
  std::vector<float> y, c1, c2;
};

// Grey images leave c1 and c2 empty, which later steps test for. RGB, and other modes by way of
// their display colour, are stored as y, b - y and r - y; Lab channels are taken as they are.
PlaneSet split(const FloatImage &src, ColorMode mode, bool has_alpha) {
  const std::size_t n = src.width() * src.height(), c = src.channels;
  PlaneSet p;
  p.y.resize(n);
  const Planes kind = planes_of(mode);
  if (kind != Planes::Grey) {
    p.c1.resize(n);
    p.c2.resize(n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const float *px = src.data.data() + i * c;
    if (kind == Planes::Grey) {
      p.y[i] = px[0];
    } else if (kind == Planes::Lab) {
      p.y[i] = px[0], p.c1[i] = px[1], p.c2[i] = px[2];
    } else {
      float r = px[0], g = px[1], b = px[2];
      if (kind == Planes::ViaDisplay) {
        const color::Rgba d =
            raster::pixel_to_display_rgba({mode, color::SampleFormat::F32, has_alpha}, {px, c});
        r = d[0], g = d[1], b = d[2];
      }
      const float y = 0.299f * r + 0.587f * g + 0.114f * b;
      p.y[i] = y, p.c1[i] = b - y, p.c2[i] = r - y;
    }
  }
  return p;
}

// Inverse of split. For r = 1, g = 0.5, b = 0, split gives y = 0.5925, cb = -0.5925 and cr =
// 0.4075, and here g returns as (0.5925 - 0.299) / 0.587 = 0.5.
void recombine(float *px, std::size_t c, ColorMode mode, bool has_alpha, float y, float cb,
               float cr) {
  const Planes kind = planes_of(mode);
  if (kind == Planes::Grey) {
    px[0] = y;
    return;
  }
  if (kind == Planes::Lab) {
    px[0] = y, px[1] = cb, px[2] = cr;
    return;
  }
  const float r = cr + y, b = cb + y;
  const float g = (y - 0.299f * r - 0.114f * b) / 0.587f;
  if (kind == Planes::Rgb) {
    px[0] = r, px[1] = g, px[2] = b;
    return;
  }
  float values[8];
  // The pixel's own alpha is passed along, as the conversion writes back a complete pixel.
  const float a = has_alpha ? px[c - 1] : 1.0f;
  const std::size_t n = color::rgb_to_pixel_values_into({mode, color::SampleFormat::F32, has_alpha},
                                                        {r, g, b, a}, values);
  std::copy(values, values + std::min(n, c), px);
}

// Blends pixels on both sides of each 8 pixel grid line halfway with their 3 by 3 mean. The
// outermost rows and columns are left alone, having no full neighbourhood.
void soften_block_edges(const FloatImage &src, std::vector<float> &y) {
  const std::size_t w = src.width(), h = src.height();
  if (w < 3 || h < 3)
    return;
  // Means are read from a snapshot, so already softened pixels do not feed into their neighbours.
  const std::vector<float> copy = y;
  const auto on_edge = [](std::int64_t v) {
    // Adding 8 keeps the remainder positive for negative coordinates: -1 gives 7. The grid follows
    // image coordinates, so it does not move with the source rect.
    const std::int64_t m = ((v % 8) + 8) % 8;
    return m == 7 || m == 0;
  };
  for (std::size_t row = 1; row + 1 < h; ++row)
    for (std::size_t col = 1; col + 1 < w; ++col) {
      if (!on_edge(src.rect.x0 + static_cast<std::int64_t>(col)) &&
          !on_edge(src.rect.y0 + static_cast<std::int64_t>(row)))
        continue;
      float sum = 0;
      for (std::size_t dy = 0; dy < 3; ++dy)
        for (std::size_t dx = 0; dx < 3; ++dx)
          sum += copy[(row + dy - 1) * w + col + dx - 1];
      y[row * w + col] = 0.5f * y[row * w + col] + 0.5f * sum / 9;
    }
}

std::size_t nearest(float v) { return static_cast<std::size_t>(std::round(v)); }

} // namespace

void box_mean(std::span<float> samples, std::size_t width, std::size_t height, std::size_t channels,
              std::size_t radius) {
  if (radius == 0 || width == 0 || height == 0)
    return;
  std::vector<float> scratch;
  scratch.reserve(channels * std::max(width, height));
  box_blur_rows(samples, width, channels, radius, scratch);
  box_blur_columns(samples, width, height, channels, radius, scratch);
}

// Fits input = a * guide + b around each pixel, averages a and b, and applies them to the guide.
// Epsilon must be positive, since a flat guide has zero variance and would give 0/0.
std::vector<float> guided_filter(std::span<const float> guide, std::span<const float> input,
                                 std::size_t width, std::size_t height, std::size_t radius,
                                 float epsilon) {
  const std::size_t n = width * height;
  // Four values per pixel are kept side by side so that a single box_mean averages them all.
  std::vector<float> stats(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const float g = guide[i], p = input[i];
    stats[i * 4] = g, stats[i * 4 + 1] = p, stats[i * 4 + 2] = g * g, stats[i * 4 + 3] = g * p;
  }
  box_mean(stats, width, height, 4, radius);
  std::vector<float> ab(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const float mi = stats[i * 4], mp = stats[i * 4 + 1];
    // Rounding can push the difference slightly below zero.
    const float var = std::max(stats[i * 4 + 2] - mi * mi, 0.0f);
    // When a plane guides itself, variance 0.04 with epsilon 0.01 gives a = 0.8 and keeps most of
    // an edge, while a nearly flat area gets a near 0 and turns into its mean.
    const float a = (stats[i * 4 + 3] - mi * mp) / (var + epsilon);
    ab[i * 2] = a, ab[i * 2 + 1] = mp - a * mi;
  }
  box_mean(ab, width, height, 2, radius);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = ab[i * 2] * guide[i] + ab[i * 2 + 1];
  return out;
}

std::vector<float> reduce_noise(const FloatImage &source, const geom::IntRect &target,
                                color::ColorMode mode, bool has_alpha,
                                const kinds::ReduceNoise &params) {
  const float s = std::clamp(params.strength, 0.0f, 10.0f);
  const float d0 = s / 10;
  const float d1 = std::clamp(params.reduceColorNoise, 0.0f, 100.0f) / 100;
  const float k = std::clamp(params.sharpenDetails, 0.0f, 100.0f) / 100;
  std::vector<float> out = float_image_crop(source, target);
  const bool idle = !(d0 > 0) && !(d1 > 0) && !(k > 0) && !params.removeJpegArtifact;
  // With nothing to do, or too few channels for the mode, the plain crop is returned.
  if (idle || source.rect.empty() || source.channels < color::channel_count(mode))
    return out;
  const std::size_t w = source.width(), h = source.height();
  PlaneSet p = split(source, mode, has_alpha);
  if (params.removeJpegArtifact)
    soften_block_edges(source, p.y);
  if (d0 > 0) {
    // Strength 5 gives radius 3, and strength 10 gives 5.
    const std::size_t r = std::min<std::size_t>(nearest(0.4f * s + 1), 5);
    // The 1.05 leaves a factor of 0.05 at full detail preservation, so epsilon stays positive.
    const float e = (1.05f - std::clamp(params.preserveDetails, 0.0f, 100.0f) / 100) *
                    (0.05f * d0 + 0.004f) * (0.05f * d0 + 0.004f);
    const std::vector<float> q = guided_filter(p.y, p.y, w, h, r, e);
    // The square root makes low strengths count for more: strength 2.5 already blends by half.
    const float blend = std::sqrt(d0);
    for (std::size_t i = 0; i < p.y.size(); ++i)
      p.y[i] += (q[i] - p.y[i]) * blend;
  }
  if (d1 > 0 && !p.c1.empty()) {
    const std::size_t r = std::min<std::size_t>(nearest(8 * d1 + 1), 9);
    const float e = (0.05f * d1 + 0.01f) * (0.05f * d1 + 0.01f);
    for (std::vector<float> *plane : {&p.c1, &p.c2}) {
      // The lightness guiding the colour planes is already denoised, so its noise is not carried
      // into them.
      const std::vector<float> q = guided_filter(p.y, *plane, w, h, r, e);
      for (std::size_t i = 0; i < plane->size(); ++i)
        (*plane)[i] += (q[i] - (*plane)[i]) * d1;
    }
  }
  if (k > 0) {
    std::vector<float> blurred = p.y;
    gaussian_blur_plane(blurred, w, h, 1, 1.0f);
    // Adds back up to 1.2 times the difference from a blurred copy. It comes after the denoising,
    // which keeps the removed noise from being sharpened.
    for (std::size_t i = 0; i < p.y.size(); ++i)
      p.y[i] += (p.y[i] - blurred[i]) * k * 1.2f;
  }
  const std::size_t c = source.channels;
  std::size_t o = 0;
  for (std::int32_t y = target.y0; y < target.y1; ++y)
    for (std::int32_t x = target.x0; x < target.x1; ++x, o += c) {
      if (!source.contains(x, y))
        continue;
      // The index counts samples, while the planes hold one value per pixel.
      const std::size_t i = source.index(x, y) / c;
      recombine(out.data() + o, c, mode, has_alpha, p.y[i], p.c1.empty() ? 0 : p.c1[i],
                p.c2.empty() ? 0 : p.c2[i]);
    }
  return out;
}

} // namespace algo
