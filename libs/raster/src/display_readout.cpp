#include "raster/display_readout.hpp"

#include "raster/region.hpp"

#include "base/contract.hpp"
#include "pixel_values.hpp"
#include "row_codec.hpp"
#include "tile_alloc.hpp"
#include "tile_walk.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace raster {
namespace {

using color::ColorMode;
using color::SampleFormat;

color::Rgba default_rgba(const Surface &surface) {
  const std::vector<float> values = default_pixel_f32(surface);
  return detail::display_rgba(surface.format, values.data());
}

void fill_quads(float *dst, std::size_t pixels, const color::Rgba &quad) {
  for (std::size_t p = 0; p < pixels; ++p)
    std::memcpy(dst + 4 * p, quad.data(), sizeof quad);
}

// Display RGBA of `pixels` stored pixels starting at `src`.
void convert_segment(const color::PixelFormat &format, const std::uint8_t *src, std::size_t pixels,
                     float *dst) {
  const auto &lut = detail::u8_to_float;
  if (format.sample == SampleFormat::U8 && format.alpha && format.mode == ColorMode::Grayscale) {
    for (std::size_t p = 0; p < pixels; ++p) {
      const float g = lut[src[2 * p]];
      dst[4 * p] = dst[4 * p + 1] = dst[4 * p + 2] = g;
      dst[4 * p + 3] = lut[src[2 * p + 1]];
    }
    return;
  }
  if (format.sample == SampleFormat::U8 && format.alpha && format.mode == ColorMode::Rgb) {
    for (std::size_t i = 0; i < 4 * pixels; ++i)
      dst[i] = lut[src[i]];
    return;
  }
  const std::size_t b = format.bytes_per_pixel();
  if (format.sample == SampleFormat::U8 && format.mode == ColorMode::Cmyk) {
    // Equal neighbours reuse one colour-managed evaluation.
    color::Rgb rgb{};
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t *px = src + p * b;
      if (p == 0 || std::memcmp(px, px - b, 4) != 0)
        rgb = color::cmyk_to_rgb_cached({lut[px[0]], lut[px[1]], lut[px[2]], lut[px[3]]});
      std::memcpy(dst + 4 * p, rgb.data(), sizeof rgb);
      dst[4 * p + 3] = format.alpha ? lut[px[4]] : 1.0f;
    }
    return;
  }
  const std::size_t n = format.samples_per_pixel();
  detail::PixelValues values{};
  for (std::size_t p = 0; p < pixels; ++p) {
    for (std::size_t i = 0; i < n; ++i)
      values[i] = color::load_sample(src + p * b, format.sample, i);
    const color::Rgba quad = detail::display_rgba(format, values.data());
    std::memcpy(dst + 4 * p, quad.data(), sizeof quad);
  }
}

std::uint64_t region_pixels(const geom::IntRect &rect) {
  std::uint64_t pixels = 0;
  const bool overflow = __builtin_mul_overflow(static_cast<std::uint64_t>(rect.width()),
                                               static_cast<std::uint64_t>(rect.height()), &pixels);
  base::expects(!overflow, "display readout: region too large");
  return pixels;
}

// Calls fn(tile or null, first tile pixel, pixels, first region pixel) per row segment.
template <class Fn>
void for_each_segment(const Surface &surface, const geom::IntRect &rect, Fn &&fn) {
  const auto width = static_cast<std::uint64_t>(rect.width());
  const std::size_t b = surface.format.bytes_per_pixel();
  detail::for_each_tile_part(rect, [&](const detail::TilePart &part) {
    const Tile *tile = find_tile(surface, part.key);
    const auto pixels = static_cast<std::size_t>(part.inner.width());
    for (std::int32_t y = part.inner.y0; y < part.inner.y1; ++y) {
      const std::uint8_t *src =
          tile ? tile->bytes().data() + detail::tile_offset(part.tile, part.inner.x0, y) * b
               : nullptr;
      fn(src, pixels, detail::region_offset(rect, width, part.inner.x0, y));
    }
  });
}

} // namespace

color::Rgba pixel_display_rgba_at(const Surface &surface, std::int32_t x, std::int32_t y) {
  detail::PixelValues values{};
  read_pixel_f32(surface, x, y, values);
  return detail::display_rgba(surface.format, values.data());
}

void read_rect_display_rgba_f32(const Surface &surface, const geom::IntRect &rect,
                                std::span<float> out) {
  base::expects(out.size() / 4 >= region_pixels(rect),
                "display readout: output buffer shorter than the region");
  const color::Rgba fallback = default_rgba(surface);
  for_each_segment(surface, rect,
                   [&](const std::uint8_t *src, std::size_t pixels, std::uint64_t at) {
                     if (src)
                       convert_segment(surface.format, src, pixels, out.data() + at * 4);
                     else
                       fill_quads(out.data() + at * 4, pixels, fallback);
                   });
}

std::vector<float> read_rect_display_rgba_f32(const Surface &surface, const geom::IntRect &rect) {
  const std::uint64_t pixels = region_pixels(rect);
  base::expects(pixels <= std::vector<float>().max_size() / 4, "display readout: region too large");
  std::vector<float> out(static_cast<std::size_t>(pixels) * 4);
  read_rect_display_rgba_f32(surface, rect, out);
  return out;
}

void read_rect_display_rgba8(const Surface &surface, const geom::IntRect &rect,
                             std::span<std::uint8_t> out) {
  base::expects(out.size() / 4 >= region_pixels(rect),
                "display readout: output buffer shorter than the region");
  const color::Rgba fallback = default_rgba(surface);
  std::array<std::uint8_t, 4> fallback8{};
  detail::encode_row(fallback.data(), SampleFormat::U8, 4, fallback8.data());
  const bool copy_bytes =
      surface.format == color::PixelFormat{ColorMode::Rgb, SampleFormat::U8, true};
  std::vector<float> scratch;
  for_each_segment(surface, rect,
                   [&](const std::uint8_t *src, std::size_t pixels, std::uint64_t at) {
                     std::uint8_t *dst = out.data() + at * 4;
                     if (!src) {
                       for (std::size_t p = 0; p < pixels; ++p)
                         std::memcpy(dst + 4 * p, fallback8.data(), 4);
                     } else if (copy_bytes) {
                       std::memcpy(dst, src, pixels * 4);
                     } else {
                       if (scratch.size() < pixels * 4)
                         scratch.resize(pixels * 4);
                       convert_segment(surface.format, src, pixels, scratch.data());
                       detail::encode_row(scratch.data(), SampleFormat::U8, pixels * 4, dst);
                     }
                   });
}

void read_channel_strided(const Surface &surface, std::int32_t y, std::int32_t x0,
                          std::int32_t step, std::size_t channel, std::span<float> out) {
  detail::expects_valid(surface);
  base::expects(channel < surface.format.samples_per_pixel(),
                "read_channel_strided: channel beyond the samples per pixel");
  const float fallback =
      color::load_sample(surface.default_pixel.data(), surface.format.sample, channel);
  if (out.empty())
    return;
  if (surface.tiles.empty()) {
    std::fill(out.begin(), out.end(), fallback);
    return;
  }
  const std::int64_t s = step < 2 ? 1 : step;
  const std::size_t b = surface.format.bytes_per_pixel();
  std::size_t k = 0;
  while (k < out.size()) {
    const std::int64_t x = std::int64_t{x0} + static_cast<std::int64_t>(k) * s;
    if (x > INT32_MAX) { // past the last column: no pixel there but the default
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(k), out.end(), fallback);
      return;
    }
    const auto xi = static_cast<std::int32_t>(x);
    const std::int64_t tile_end = std::int64_t{xi >> 8} * 256 + 256;
    const std::size_t run =
        std::min<std::size_t>(static_cast<std::size_t>((tile_end - 1 - x) / s + 1), out.size() - k);
    const Tile *tile = find_tile(surface, tile_key_of(xi, y));
    for (std::size_t i = 0; i < run; ++i) {
      const auto xr = static_cast<std::int32_t>(x + static_cast<std::int64_t>(i) * s);
      out[k + i] = tile ? color::load_sample(tile->bytes().data() + pixel_index_in_tile(xr, y) * b,
                                             surface.format.sample, channel)
                        : fallback;
    }
    k += run;
  }
}

} // namespace raster
