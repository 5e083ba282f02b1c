#include "raster/format_conversion.hpp"

#include "pixel_values.hpp"
#include "row_codec.hpp"
#include "tile_alloc.hpp"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace raster {
namespace {

// Decodes the whole tile, converts pixel by pixel, encodes the whole tile; `scratch` holds the
// source and target floats of one tile and is reused across tiles.
void convert_tile(const color::PixelFormat &from, const color::PixelFormat &to, const Tile &source,
                  Tile &target, std::vector<float> &scratch) {
  const std::size_t nf = from.samples_per_pixel(), nt = to.samples_per_pixel();
  float *in = scratch.data();
  float *out = scratch.data() + kTilePixels * nf;
  detail::decode_row(source.bytes().data(), from.sample, kTilePixels * nf, in);
  detail::PixelValues converted{};
  for (std::size_t p = 0; p < kTilePixels; ++p) {
    detail::convert_values(from, to, in + p * nf, converted);
    std::copy_n(converted.data(), nt, out + p * nt);
  }
  detail::encode_row(out, to.sample, kTilePixels * nt, target.bytes().data());
}

std::expected<Surface, SurfaceAllocError> convert(const Surface &surface,
                                                  const color::PixelFormat &format) {
  detail::expects_valid(surface);
  detail::PixelValues defaults{}, converted{};
  for (std::size_t i = 0; i < surface.format.samples_per_pixel(); ++i)
    defaults[i] = color::load_sample(surface.default_pixel.data(), surface.format.sample, i);
  const std::size_t n = detail::convert_values(surface.format, format, defaults.data(), converted);
  Surface result = new_surface_filled(format, {converted.data(), n});

  const std::size_t bytes = detail::tile_bytes(format);
  std::unordered_map<const Tile *, TilePtr> converted_tiles;
  try {
    std::vector<float> scratch(
        surface.tiles.empty()
            ? 0
            : kTilePixels * (surface.format.samples_per_pixel() + format.samples_per_pixel()));
    for (const auto &[key, tile] : surface.tiles) {
      auto [it, fresh] = converted_tiles.try_emplace(tile.get());
      if (fresh) {
        auto target = Tile::try_allocate(bytes);
        if (!target)
          return std::unexpected(SurfaceAllocError::out_of_memory(bytes));
        convert_tile(surface.format, format, *tile, *target, scratch);
        it->second = std::move(target);
      }
      result.tiles.emplace_hint(result.tiles.end(), key, it->second);
    }
  } catch (const std::bad_alloc &) {
    return std::unexpected(SurfaceAllocError::out_of_memory(bytes));
  }
  return result;
}

} // namespace

Surface convert_pixel_format(const Surface &surface, const color::PixelFormat &format) {
  auto result = convert(surface, format);
  if (!result)
    detail::out_of_memory(result.error().bytes);
  return std::move(*result);
}

std::expected<Surface, SurfaceAllocError>
try_convert_pixel_format(const Surface &surface, const color::PixelFormat &format) {
  return convert(surface, format);
}

} // namespace raster
