/*
 * Rebuilds a sparse surface from its record: a default pixel plus the tiles that are listed by
 * coordinate and content hash. Tiles go through a cache that lives as long as the open's maps, so
 * surfaces that name the same hash share one tile in memory. Coordinates, duplicates and sizes are
 * checked along the way, and the first fault ends the conversion.
 */
#include "format/surface_from_record.hpp"

#include "convert/open_maps.hpp"
#include "format/hex_key.hpp"

#include <fmt/format.h>

#include <cstring>

namespace format {
namespace {

constexpr std::int32_t kMinTile = -8'388'608;
constexpr std::int32_t kMaxTile = 8'388'606;

BundleError corrupt(std::string text) {
  return BundleError{BundleError::Kind::Corrupt, std::move(text), 0, 0};
}

// Both limits are included, so 8388606 is accepted and 8388607 is refused.
bool in_tile_range(std::int32_t t) noexcept { return t >= kMinTile && t <= kMaxTile; }

// The tile's bytes, from the open's cache or read, verified and entered there.
std::expected<raster::TilePtr, BundleError> shared_tile(const TileRef &ref,
                                                        color::SampleFormat sample,
                                                        std::size_t tile_bytes,
                                                        OpenContext &context) {
  // Each sample format has its own cache, created on first use, so the same hash under two formats
  // is held as two tiles.
  auto &cache = context.maps->tile_cache[sample];
  if (const auto it = cache.find(ref.hash); it != cache.end()) {
    // One hash can stand for only one size within a sample format. If a surface with 4 bytes per
    // pixel cached it, a surface with 3 bytes per pixel that names it is refused here.
    if (it->second->size() != tile_bytes)
      return std::unexpected(
          corrupt(fmt::format("tile {} is referenced with different sizes", ref.hash)));
    return it->second;
  }
  auto bytes = context.reader.read_tile(ref.hash, tile_bytes);
  if (!bytes)
    return std::unexpected(bytes.error());
  // Running out of memory yields a null tile, which becomes an Io error instead of an exception.
  std::shared_ptr<raster::Tile> tile = raster::Tile::try_allocate(tile_bytes);
  if (!tile)
    return std::unexpected(BundleError{
        BundleError::Kind::Io,
        fmt::format("not enough memory to read the whole file ({} bytes of a tile)", tile_bytes), 0,
        0});
  std::memcpy(tile->bytes().data(), bytes->data(), tile_bytes);
  // The tile is filled before it is cached, because later references to this hash receive the same
  // object.
  raster::TilePtr frozen = std::move(tile);
  cache.emplace(ref.hash, frozen);
  return frozen;
}

} // namespace

std::expected<raster::Surface, BundleError> surface_from_record(const SurfaceM &record,
                                                                OpenContext &context) {
  auto pixel = hex_decode(record.default_pixel);
  if (!pixel)
    return std::unexpected(pixel.error());
  const std::size_t pixel_size = record.format.bytes_per_pixel();
  if (pixel->size() != pixel_size)
    return std::unexpected(corrupt("default pixel has wrong size for its format"));
  // The stored bytes are the default pixel exactly, whatever the sample encoding.
  raster::Surface surface = raster::new_surface(record.format);
  surface.default_pixel = std::move(*pixel);
  const std::size_t tile_bytes = pixel_size * raster::kTilePixels;
  for (const TileRef &ref : record.tiles) {
    if (!in_tile_range(ref.tx) || !in_tile_range(ref.ty))
      return std::unexpected(
          corrupt(fmt::format("tile ({}, {}) is outside the coordinate range", ref.tx, ref.ty)));
    const raster::TileKey key{ref.tx, ref.ty};
    // A repeated coordinate is an error rather than a silent choice between two tiles. The same
    // hash at different coordinates is fine.
    if (surface.tiles.contains(key))
      return std::unexpected(corrupt(fmt::format("duplicate tile ({}, {})", ref.tx, ref.ty)));
    auto tile = shared_tile(ref, record.format.sample, tile_bytes, context);
    if (!tile)
      return std::unexpected(tile.error());
    surface.tiles.emplace(key, std::move(*tile));
  }
  return surface;
}

// Keeps an absent surface apart from a broken one: no record gives success with an empty optional,
// while a bad record gives an error.
std::expected<std::optional<raster::Surface>, BundleError>
optional_surface_from_record(const std::optional<SurfaceM> &record, OpenContext &context) {
  if (!record)
    return std::optional<raster::Surface>{};
  auto surface = surface_from_record(*record, context);
  if (!surface)
    return std::unexpected(surface.error());
  return std::optional<raster::Surface>(std::move(*surface));
}

} // namespace format
