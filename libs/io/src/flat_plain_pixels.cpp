/*
 * Reads the pixels of a single plain layer from its tiles into an interleaved flat image.
 * plain_layer_surface has to accept the document first, because the readers rely on what it
 * checks: RGB or grey, 8 or 16 bits, alpha present and a default pixel of full size.
 * plain_layer_image then picks the sample type, and plain_image settles the alpha, allocates the
 * buffer and fills it. The opacity scan and the copy both walk the canvas through
 * for_each_canvas_tile.
 */
#include "flat_plain_pixels.hpp"

#include "base/parallel.hpp"
#include "codecs/sample_buffer.hpp"
#include "compose/lab_composite.hpp"
#include "io/flat_layout.hpp"

#include <atomic>
#include <cstring>

#include <fmt/format.h>

namespace io {
namespace {

using color::ColorMode;
using color::SampleFormat;

// The canvas split into tile rows: band `i` covers canvas rows [i * 256, (i + 1) * 256).
struct CanvasTiles {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t columns = 0; // tiles across
  std::int64_t rows = 0;    // tiles down
};

// Tile counts round up, so a partly covered tile is included: a canvas 300 wide has (300 + 255) /
// 256 = 2 columns.
CanvasTiles canvas_tiles(const doc::Document &document) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  return {canvas.width(), canvas.height(),
          (canvas.width() + raster::tile_size - 1) / raster::tile_size,
          (canvas.height() + raster::tile_size - 1) / raster::tile_size};
}

// The stored bytes of tile (tx, ty), or the default pixel repeated when no tile is stored
// (`stride` 0 then: every pixel reads the same bytes).
struct TileSource {
  const std::uint8_t *bytes = nullptr;
  std::size_t stride = 0; // bytes per pixel step
  std::size_t row = 0;    // bytes per row step
};

// The result borrows from the surface, which must stay unchanged while it is read. A stored 8-bit
// RGBA tile steps 4 bytes per pixel and 1024 per row.
TileSource tile_source(const raster::Surface &surface, std::int32_t tx, std::int32_t ty) {
  const std::size_t px = surface.format.bytes_per_pixel();
  if (const raster::Tile *tile = raster::find_tile(surface, {tx, ty}))
    return {tile->bytes().data(), px, px * raster::tile_size};
  return {surface.default_pixel.data(), 0, 0};
}

template <class T> T alpha_of(const std::uint8_t *pixel, std::size_t colour_bytes) {
  T a;
  // Copied bytewise, since the pixel pointer carries no alignment promise for T.
  std::memcpy(&a, pixel + colour_bytes, sizeof(T));
  return a;
}

// Runs fn(tx, ty, x_count, y_count) for every tile under the canvas, a row of tiles per task.
// The canvas starts at (0, 0) and ends below 2^31, so tile numbers and counts fit 32 bits.
template <class Fn> void for_each_canvas_tile(const CanvasTiles &tiles, Fn &&fn) {
  // The part of tile `t` inside the canvas: for a width of 300, tile 0 gives 256 and tile 1 gives
  // 44.
  const auto part = [](std::int64_t size, std::int64_t t) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(raster::tile_size, size - t * raster::tile_size));
  };
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, tiles.rows, 1, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t ty = first; ty < last; ++ty)
      for (std::int64_t tx = 0; tx < tiles.columns; ++tx)
        fn(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty), part(tiles.width, tx),
           part(tiles.height, ty));
  });
}

// Looks only at pixels on the canvas, so transparency in the rest of an edge tile, or in tiles
// outside, does not count.
template <class T> bool canvas_opaque(const raster::Surface &surface, const CanvasTiles &tiles) {
  const std::size_t colour_bytes = surface.format.color_channels() * sizeof(T);
  // The complement is computed as an int, so the cast brings it back to 255 or 65535.
  const T full = static_cast<T>(~T{0});
  std::atomic<bool> opaque{true};
  for_each_canvas_tile(
      tiles, [&](std::int32_t tx, std::int32_t ty, std::int32_t w, std::int32_t h) {
        const TileSource src = tile_source(surface, tx, ty);
        // Relaxed order is enough: the flag guards no other data, and a late look only costs some
        // extra rows.
        for (std::int32_t y = 0; y < h && opaque.load(std::memory_order_relaxed); ++y) {
          const std::uint8_t *row = src.bytes + static_cast<std::size_t>(y) * src.row;
          for (std::int32_t x = 0; x < w; ++x)
            if (alpha_of<T>(row + static_cast<std::size_t>(x) * src.stride, colour_bytes) != full) {
              opaque = false;
              break;
            }
        }
      });
  return opaque;
}

// One tile row of pixels: fully transparent pixels as zeros (the merge's transparent pixel),
// the others as stored, alpha kept or dropped. The pixel sizes are constants here, so the
// copies compile to plain moves.
template <class T, std::size_t Channels, bool KeepAlpha>
void copy_pixels(const std::uint8_t *src, std::size_t stride, std::uint8_t *dst,
                 std::int32_t count) {
  constexpr std::size_t colour_bytes = Channels * sizeof(T);
  constexpr std::size_t out = colour_bytes + (KeepAlpha ? sizeof(T) : 0);
  for (std::int32_t x = 0; x < count; ++x, src += stride, dst += out) {
    // This also matters when alpha is dropped: a pixel 255, 0, 0 with alpha 0 is written as 0, 0,
    // 0, not as red. In the other branch the shorter length leaves the alpha off, as it comes
    // last.
    if (alpha_of<T>(src, colour_bytes) == 0)
      std::memset(dst, 0, out);
    else
      std::memcpy(dst, src, out);
  }
}

using CopyPixels = void (*)(const std::uint8_t *, std::size_t, std::uint8_t *, std::int32_t);

// Grey or RGB (one or three colour channels), with or without alpha.
template <class T> CopyPixels copy_pixels_for(std::size_t channels, bool keep_alpha) {
  // plain_layer_surface lets only grey and RGB through, so anything but one channel means three.
  if (channels == 1)
    return keep_alpha ? copy_pixels<T, 1, true> : copy_pixels<T, 1, false>;
  return keep_alpha ? copy_pixels<T, 3, true> : copy_pixels<T, 3, false>;
}

// `out` must hold the whole canvas at the chosen pixel size. Each tile writes its own rectangle of
// it, so the parallel bands need no lock.
template <class T>
void read_canvas(const raster::Surface &surface, const CanvasTiles &tiles, bool keep_alpha,
                 std::uint8_t *out) {
  const std::size_t channels = surface.format.color_channels();
  const CopyPixels copy = copy_pixels_for<T>(channels, keep_alpha);
  const std::size_t out_px = (channels + (keep_alpha ? 1 : 0)) * sizeof(T);
  const std::size_t out_row = out_px * static_cast<std::size_t>(tiles.width);
  for_each_canvas_tile(
      tiles, [&](std::int32_t tx, std::int32_t ty, std::int32_t w, std::int32_t h) {
        const TileSource src = tile_source(surface, tx, ty);
        // Where the tile's top left pixel goes: for tile (1, 1) of a canvas 300 wide in 8-bit RGB,
        // a row has 900 bytes and the offset is 256 * 900 + 256 * 3 = 231168.
        std::uint8_t *dst = out + static_cast<std::size_t>(ty) * raster::tile_size * out_row +
                            static_cast<std::size_t>(tx) * raster::tile_size * out_px;
        for (std::int32_t y = 0; y < h; ++y)
          copy(src.bytes + static_cast<std::size_t>(y) * src.row, src.stride,
               dst + static_cast<std::size_t>(y) * out_row, w);
      });
}

template <class T>
std::expected<codecs::FlatImage, IoError>
plain_image(const doc::Document &document, const raster::Surface &surface, AlphaChoice alpha) {
  const CanvasTiles tiles = canvas_tiles(document);
  // Settled before anything is allocated, because the pixel size and the layout depend on it; a
  // fixed choice saves the scan.
  const bool keep_alpha = alpha ? *alpha : !canvas_opaque<T>(surface, tiles);
  codecs::ChannelLayout layout = flat_channel_layout(document.mode);
  layout = keep_alpha ? codecs::with_alpha(layout) : codecs::without_alpha(layout);
  const std::size_t px = (surface.format.color_channels() + (keep_alpha ? 1 : 0)) * sizeof(T);
  const std::size_t samples_size =
      px * static_cast<std::size_t>(tiles.width) * static_cast<std::size_t>(tiles.height);
  std::vector<std::uint8_t> samples;
  // Reserving first turns a failed allocation into an error the caller can show; the resize then
  // stays within the reserved capacity.
  if (!codecs::reserve_sample_buffer(samples, samples_size))
    return std::unexpected(IoError::unsupported(
        fmt::format("cannot allocate {} bytes for the merged image", samples_size)));
  samples.resize(samples_size);
  read_canvas<T>(surface, tiles, keep_alpha, samples.data());
  auto image = codecs::new_flat_image(static_cast<std::uint32_t>(tiles.width),
                                      static_cast<std::uint32_t>(tiles.height), layout,
                                      {flat_sample_type(document.depth), std::move(samples)});
  if (!image)
    return std::unexpected(IoError::codec(image.error().display()));
  return std::move(*image);
}

} // namespace

// The returned pointer leads into the document and is valid only as long as that layer stays in
// place.
const raster::Surface *plain_layer_surface(const doc::Document &document) {
  if (document.layers.size() != 1)
    return nullptr;
  if (document.mode != ColorMode::Rgb && document.mode != ColorMode::Grayscale)
    return nullptr;
  if (document.depth != SampleFormat::U8 && document.depth != SampleFormat::U16)
    return nullptr;
  const doc::Layer &layer = document.layers.front();
  const auto *raster = std::get_if<doc::RasterContent>(&layer.content);
  // A disabled mask does not count as a mask. The visibility and opacity tests come on top of
  // layer_is_plain.
  if (!raster || !layer.visible || layer.opacity != 1 || layer.fill_opacity != 1 ||
      (layer.mask && layer.mask->enabled) || !compose::layer_is_plain(layer))
    return nullptr;
  const raster::Surface &surface = raster->surface;
  // The readers take sample size and channel count from this format, and tile_source hands out the
  // default pixel as one whole pixel, so a mismatch in either would make them read wrong bytes or
  // past the end.
  if (surface.format != color::PixelFormat{document.mode, document.depth, true} ||
      surface.default_pixel.size() != surface.format.bytes_per_pixel())
    return nullptr;
  return &surface;
}

std::expected<codecs::FlatImage, IoError> plain_layer_image(const doc::Document &document,
                                                            const raster::Surface &surface,
                                                            AlphaChoice alpha) {
  // Only 8 and 16 bits get past plain_layer_surface, so what is not U16 is U8.
  if (document.depth == SampleFormat::U16)
    return plain_image<std::uint16_t>(document, surface, alpha);
  return plain_image<std::uint8_t>(document, surface, alpha);
}

} // namespace io
