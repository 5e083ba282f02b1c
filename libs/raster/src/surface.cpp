#include "raster/surface.hpp"

#include "pixel/sample_encoding.hpp"
#include "tile_alloc.hpp"

#include <fmt/format.h>

namespace raster {

std::string SurfaceAllocError::display() const {
  if (kind == Kind::TooLarge)
    return "requested surface allocation is too large";
  return fmt::format("not enough memory to allocate {} bytes", bytes);
}

Surface new_surface(const color::PixelFormat &format) {
  return Surface{format, std::vector<std::uint8_t>(format.bytes_per_pixel(), 0), {}};
}

Surface new_surface_filled(const color::PixelFormat &format, std::span<const float> values) {
  Surface surface = new_surface(format);
  color::encode_samples(format, values, surface.default_pixel);
  return surface;
}

std::vector<float> default_pixel_f32(const Surface &surface) {
  detail::expects_valid(surface);
  const std::size_t n = surface.format.samples_per_pixel();
  std::vector<float> values(n);
  for (std::size_t i = 0; i < n; ++i)
    values[i] = color::sample_to_f32(surface.default_pixel, surface.format.sample, i);
  return values;
}

std::shared_ptr<Tile> filled_tile_buffer(const color::PixelFormat &format,
                                         std::span<const std::uint8_t> pixel) {
  auto tile = detail::try_filled_tile(format, pixel);
  if (!tile)
    detail::out_of_memory(detail::tile_bytes(format));
  return tile;
}

std::expected<std::shared_ptr<Tile>, SurfaceAllocError>
new_tile_buffer(const color::PixelFormat &format, std::span<const std::uint8_t> pixel) {
  auto tile = detail::try_filled_tile(format, pixel);
  if (!tile)
    return std::unexpected(SurfaceAllocError::out_of_memory(detail::tile_bytes(format)));
  return tile;
}

std::shared_ptr<Tile> pixels_from_f32(const Surface &surface, std::span<const float> values) {
  std::vector<std::uint8_t> pixel(surface.format.bytes_per_pixel(), 0);
  color::encode_samples(surface.format, values, pixel);
  return filled_tile_buffer(surface.format, pixel);
}

std::expected<std::span<std::uint8_t>, SurfaceAllocError>
tile_mut(Surface &surface, std::int32_t tx, std::int32_t ty) {
  detail::expects_valid(surface);
  const TileKey key{tx, ty};
  auto it = surface.tiles.lower_bound(key);
  if (it == surface.tiles.end() || it->first != key) {
    auto tile = detail::try_filled_tile(surface.format, surface.default_pixel);
    if (!tile)
      return std::unexpected(SurfaceAllocError::out_of_memory(detail::tile_bytes(surface.format)));
    it = surface.tiles.emplace_hint(it, key, std::move(tile));
  } else if (it->second.use_count() > 1) {
    auto copy = detail::try_copy_tile(*it->second);
    if (!copy)
      return std::unexpected(SurfaceAllocError::out_of_memory(it->second->size()));
    it->second = std::move(copy);
  }
  return detail::writable_bytes(it->second);
}

std::span<std::uint8_t> tile_at(Surface &surface, std::int32_t tx, std::int32_t ty) {
  auto bytes = tile_mut(surface, tx, ty);
  if (!bytes)
    detail::out_of_memory(bytes.error().bytes);
  return *bytes;
}

void prune_default_tiles(Surface &surface) {
  detail::expects_valid(surface);
  const auto row = detail::pixel_row(surface.default_pixel);
  std::erase_if(surface.tiles,
                [&](const auto &entry) { return detail::tile_equals_row(*entry.second, row); });
}

} // namespace raster
