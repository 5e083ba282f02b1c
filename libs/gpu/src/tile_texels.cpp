/*
 * Turns one stored 256 x 256 tile of a surface into the bytes of a texture block in a chosen texel
 * format. encode_tile picks the route: stored formats are copied byte for byte, fast_deep takes
 * 16-bit and float tiles of the common modes, and the rest is read as floats and encoded pixel by
 * pixel. A missing tile becomes one default texel repeated over the block. Two further functions
 * walk the tile grid, counting tiles already sent and finding cells that stick out of a rectangle.
 */
#include "gpu/tile_texels.hpp"

#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace gpu {
namespace {

constexpr std::size_t kTexels = raster::kTilePixels;

// Tile edges are computed in 64 bits and clamped here, since column 8388608 times 256 is 2^31, one
// more than an int32 holds.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Holds the half float of each 16-bit code, 65535 giving 0x3c00 (1.0). Built on first use and
// kept, so fast_deep looks samples up instead of converting them.
const std::array<std::uint16_t, 65536> &sample16_table() {
  static const auto table = [] {
    std::array<std::uint16_t, 65536> t{};
    for (std::size_t v = 0; v < t.size(); ++v)
      t[v] = to_half(static_cast<float>(v) / 65535.0f);
    return t;
  }();
  return table;
}

void put16(std::vector<std::uint8_t> &out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xff);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5, stored as 128. Values above 1, infinity included,
// return before the cast, which could not hold them.
std::uint8_t unorm8(float c) {
  if (c > 1)
    return 255;
  return static_cast<std::uint8_t>(std::floor(std::max(c, 0.0f) * 255 + 0.5f));
}

bool plain_mode(color::ColorMode mode) {
  return mode == color::ColorMode::Bitmap || mode == color::ColorMode::Grayscale ||
         mode == color::ColorMode::Duotone || mode == color::ColorMode::Rgb;
}

// 16-bit and float tiles of the common modes go to half or full floats without a display
// conversion.
bool fast_deep(const raster::Surface &surface, const raster::Tile &tile, bool full,
               std::vector<std::uint8_t> &out) {
  const auto &f = surface.format;
  if (!plain_mode(f.mode) || f.sample == color::SampleFormat::U8)
    return false;
  const std::size_t spp = f.samples_per_pixel();
  const std::size_t width = f.sample == color::SampleFormat::U16 ? 2 : 4;
  const auto bytes = tile.bytes();
  // Refusing happens before the first write, so out is still zeroed when encode_tile falls back to
  // the slower route.
  if (bytes.size() < kTexels * spp * width)
    return false;
  const bool grey = f.mode != color::ColorMode::Rgb;
  auto sample = [&](std::size_t px, std::size_t s) -> float {
    const std::uint8_t *at = bytes.data() + (px * spp + s) * width;
    if (width == 2)
      return static_cast<float>(at[0] | (at[1] << 8)) / 65535.0f;
    float v;
    std::memcpy(&v, at, 4);
    return v;
  };
  auto half = [&](std::size_t px, std::size_t s) -> std::uint16_t {
    const std::uint8_t *at = bytes.data() + (px * spp + s) * width;
    return width == 2 ? sample16_table()[static_cast<std::size_t>(at[0] | (at[1] << 8))]
                      : to_half(sample(px, s));
  };
  for (std::size_t px = 0; px < kTexels; ++px) {
    // Grey modes repeat sample 0 in red, green and blue. Alpha, when present, is the last sample,
    // so grey with alpha reads samples 0, 0, 0, 1.
    const std::size_t g = grey ? 0 : 1, b = grey ? 0 : 2;
    if (full) {
      const float rgba[4] = {sample(px, 0), sample(px, g), sample(px, b),
                             f.alpha ? sample(px, spp - 1) : 1.0f};
      std::memcpy(out.data() + px * 16, rgba, 16);
      continue;
    }
    put16(out, px * 8, half(px, 0));
    put16(out, px * 8 + 2, half(px, g));
    put16(out, px * 8 + 4, half(px, b));
    put16(out, px * 8 + 6, f.alpha ? half(px, spp - 1) : to_half(1.0f));
  }
  return true;
}

// samples holds one pixel's values and px is its texel index in out. The stored formats get here
// through default_texel, because encode_tile copies existing tiles of those formats directly.
void encode_pixel(TileTexelFormat format, const color::PixelFormat &pf,
                  std::span<const float> samples, std::vector<std::uint8_t> &out, std::size_t px) {
  switch (format) {
  case TileTexelFormat::StoredRgba8:
  case TileTexelFormat::DisplayRgba8: {
    const color::Rgba c = raster::pixel_to_display_rgba(pf, samples);
    for (std::size_t k = 0; k < 4; ++k)
      out[px * 4 + k] = unorm8(c[k]);
    break;
  }
  case TileTexelFormat::DisplayRgba16F: {
    const color::Rgba c = raster::pixel_to_display_rgba(pf, samples);
    for (std::size_t k = 0; k < 4; ++k)
      put16(out, px * 8 + 2 * k, to_half(c[k]));
    break;
  }
  case TileTexelFormat::StoredR8:
    out[px] =
        static_cast<std::uint8_t>(std::floor(std::clamp(samples[0], 0.0f, 1.0f) * 255 + 0.5f));
    break;
  case TileTexelFormat::FirstR16F:
    put16(out, px * 2, to_half(samples[0]));
    break;
  case TileTexelFormat::FirstR32F:
    std::memcpy(out.data() + px * 4, &samples[0], 4);
    break;
  case TileTexelFormat::DisplayRgba32F: {
    const color::Rgba c = raster::pixel_to_display_rgba(pf, samples);
    std::memcpy(out.data() + px * 16, c.data(), 16);
    break;
  }
  }
}

} // namespace

// Size of a whole tile's block; default_texel divides it by kTexels to get the bytes of one texel.
std::size_t block_bytes(TileTexelFormat format) noexcept {
  switch (format) {
  case TileTexelFormat::StoredRgba8:
  case TileTexelFormat::DisplayRgba8:
  case TileTexelFormat::FirstR32F:
    return kTexels * 4;
  case TileTexelFormat::DisplayRgba16F:
    return kTexels * 8;
  case TileTexelFormat::StoredR8:
    return kTexels;
  case TileTexelFormat::FirstR16F:
    return kTexels * 2;
  case TileTexelFormat::DisplayRgba32F:
    return kTexels * 16;
  }
  return kTexels * 4;
}

// Rebuilds the value with a 5-bit exponent and 10-bit mantissa, rounding to nearest with ties to
// even. 1.0 has exponent 127, so e is 15 and the result 15 << 10 = 0x3c00.
std::uint16_t to_half(float value) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const std::uint32_t exponent = (bits >> 23) & 0xffu;
  std::uint32_t mantissa = bits & 0x7fffffu;
  if (exponent == 0xff) // infinity or NaN (kept quiet)
    return static_cast<std::uint16_t>(sign | 0x7c00u | (mantissa ? 0x200u | (mantissa >> 13) : 0));
  const std::int32_t e = static_cast<std::int32_t>(exponent) - 127 + 15;
  if (e >= 31)
    return static_cast<std::uint16_t>(sign | 0x7c00u);
  if (e <= 0) { // subnormal or zero
    // Below 2^-25, half the smallest subnormal, the result is a signed zero. At e = -10 the shift
    // is 24, and exactly 2^-25 ties with an even 0, so it rounds to zero too.
    if (e < -10)
      return sign;
    mantissa |= 0x800000u;
    const std::uint32_t shift = static_cast<std::uint32_t>(14 - e);
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1u)))
      ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
  // 65520 gives half 0x7bff with rest 0x1000: a tie on an odd value, so it goes up to 0x7c00,
  // infinity.
  const std::uint32_t rest = mantissa & 0x1fffu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
    ++half; // may carry into the exponent, up to infinity: still correct
  return static_cast<std::uint16_t>(sign | half);
}

std::vector<std::uint8_t> default_texel(const raster::Surface &surface, TileTexelFormat format) {
  std::vector<std::uint8_t> texel(block_bytes(format) / kTexels, 0);
  encode_pixel(format, surface.format, raster::default_pixel_f32(surface), texel, 0);
  return texel;
}

std::vector<std::uint8_t> encode_tile(const raster::Surface &surface, const raster::Tile *tile,
                                      TileTexelFormat format, std::int32_t column,
                                      std::int32_t row) {
  std::vector<std::uint8_t> out(block_bytes(format), 0);
  if (tile && (format == TileTexelFormat::StoredRgba8 || format == TileTexelFormat::StoredR8)) {
    const auto bytes = tile->bytes();
    // A shorter tile leaves the tail zero, a longer one is cut at the block's size.
    std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
    return out;
  }
  if (tile &&
      (format == TileTexelFormat::DisplayRgba16F || format == TileTexelFormat::DisplayRgba32F) &&
      fast_deep(surface, *tile, format == TileTexelFormat::DisplayRgba32F, out))
    return out;
  const std::size_t spp = surface.format.samples_per_pixel();
  if (!tile) {
    const std::vector<std::uint8_t> texel = default_texel(surface, format);
    std::copy(texel.begin(), texel.end(), out.begin());
    for (std::size_t filled = texel.size(); filled < out.size(); filled *= 2) // doubling copies
      std::copy_n(out.begin(), std::min(filled, out.size() - filled), out.begin() + filled);
    return out;
  }
  const geom::IntRect rect{saturate(std::int64_t{column} * 256), saturate(std::int64_t{row} * 256),
                           saturate(std::int64_t{column} * 256 + 256),
                           saturate(std::int64_t{row} * 256 + 256)};
  // Reads by position from the surface, not from tile, so column and row must be the place of that
  // tile.
  const std::vector<float> samples = raster::read_rect_f32(surface, rect);
  for (std::size_t px = 0; px < kTexels && (px + 1) * spp <= samples.size(); ++px)
    encode_pixel(format, surface.format, std::span(samples).subspan(px * spp, spp), out, px);
  return out;
}

std::uint64_t count_unchanged_tiles(const raster::Surface &surface, const geom::IntRect &rect,
                                    const UploadedTiles &uploaded) {
  // Without this an empty rectangle such as x 10 to 10 would still visit tile 0.
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
    return 0;
  std::uint64_t count = 0;
  // The shift floors, so -100 falls in tile -1, and x1 - 1 keeps an edge at 256 out of tile 1.
  for (std::int32_t ty = rect.y0 >> 8; ty <= (rect.y1 - 1) >> 8; ++ty)
    for (std::int32_t tx = rect.x0 >> 8; tx <= (rect.x1 - 1) >> 8; ++tx) {
      const auto stored = surface.tiles.find({tx, ty});
      const auto sent = uploaded.find({tx, ty});
      if (stored != surface.tiles.end() && sent != uploaded.end() && sent->second == stored->second)
        ++count;
    }
  return count;
}

// Hands out, one per call, the cells of the walk's row that are not wholly inside rect. With rect
// 0,0 to 300,256 and row 0, column 0 is skipped and column 1, ending at 512, is returned. Once
// done is set, calls return nullopt.
std::optional<std::pair<std::int32_t, std::int32_t>> next_partial_tile(PartialTileWalk &walk,
                                                                       const geom::IntRect &rect) {
  while (!walk.done && walk.next_column <= walk.last_column) {
    const std::int32_t column = walk.next_column++;
    const std::int64_t x = std::int64_t{column} * 256;
    const std::int64_t y = std::int64_t{walk.row} * 256;
    const geom::IntRect cell{saturate(x), saturate(y), saturate(x + 256), saturate(y + 256)};
    if (cell.x0 < rect.x0 || cell.y0 < rect.y0 || cell.x1 > rect.x1 || cell.y1 > rect.y1)
      return std::pair{column, walk.row};
  }
  walk.done = true;
  return std::nullopt;
}

} // namespace gpu
