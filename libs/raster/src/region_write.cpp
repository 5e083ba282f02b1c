#include "raster/region.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"
#include "raster/tile_list.hpp"
#include "row_codec.hpp"
#include "tile_alloc.hpp"
#include "tile_walk.hpp"

#include <fmt/format.h>

#include <cstring>

namespace raster {
namespace {

void check_length(bool equal, std::string_view what, std::uint64_t got, std::uint64_t expected) {
  if (!equal)
    base::contract_failure(fmt::format("{} (got {}, expected {})", what, got, expected));
}

void check_float_length(const Surface &surface, const geom::IntRect &rect, std::size_t length) {
  const auto count = region_sample_count(surface, rect);
  check_length(count && *count == length, "region data length mismatch", length, count.value_or(0));
}

// Encodes the part of the region that lies in one tile.
void encode_part(const Surface &surface, const geom::IntRect &rect, std::span<const float> data,
                 const detail::TilePart &part, std::uint8_t *tile_bytes) {
  const std::size_t n = surface.format.samples_per_pixel();
  const std::size_t b = surface.format.bytes_per_pixel();
  const auto width = static_cast<std::uint64_t>(rect.width());
  const auto samples = static_cast<std::size_t>(part.inner.width()) * n;
  for (std::int32_t y = part.inner.y0; y < part.inner.y1; ++y)
    detail::encode_row(data.data() + detail::region_offset(rect, width, part.inner.x0, y) * n,
                       surface.format.sample, samples,
                       tile_bytes + detail::tile_offset(part.tile, part.inner.x0, y) * b);
}

} // namespace

void write_rect_f32(Surface &surface, const geom::IntRect &rect, std::span<const float> data) {
  check_float_length(surface, rect, data.size());
  detail::for_each_tile_part(rect, [&](const detail::TilePart &part) {
    encode_part(surface, rect, data, part, tile_at(surface, part.key.tx, part.key.ty).data());
  });
}

std::expected<void, SurfaceAllocError>
try_write_rect_f32(Surface &surface, const geom::IntRect &rect, std::span<const float> data) {
  const auto count = region_sample_count(surface, rect);
  if (!count || *count != data.size())
    return std::unexpected(SurfaceAllocError::too_large());
  std::optional<SurfaceAllocError> failure;
  detail::for_each_tile_part(rect, [&](const detail::TilePart &part) {
    if (failure)
      return;
    auto bytes = tile_mut(surface, part.key.tx, part.key.ty);
    if (!bytes) {
      failure = bytes.error();
      return;
    }
    encode_part(surface, rect, data, part, bytes->data());
  });
  if (failure)
    return std::unexpected(*failure);
  return {};
}

void write_rect_f32_parallel(Surface &surface, const geom::IntRect &rect,
                             std::span<const float> data) {
  check_float_length(surface, rect, data.size());
  std::vector<TileEntry> entries = tiles_overlapping_rect(surface, rect);
  // Decided before the workers start: a tile still referred to elsewhere (the shared default
  // tile, tiles shared with copies of the surface) is copied, never written in place.
  std::vector<std::uint8_t> must_copy(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    must_copy[i] = entries[i].tile.use_count() > 1;
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(entries.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
          TileEntry &e = entries[i];
          if (must_copy[i]) {
            auto copy = detail::try_copy_tile(*e.tile);
            if (!copy)
              detail::out_of_memory(e.tile->size());
            e.tile = std::move(copy);
          }
          const geom::IntRect t = tile_rect(e.tx, e.ty);
          const geom::IntRect inner = intersect(t, rect);
          if (!inner.empty())
            encode_part(surface, rect, data, {{e.tx, e.ty}, t, inner},
                        detail::writable_bytes(e.tile).data());
        }
      });
  put_tiles_back(surface, std::move(entries));
}

void write_pixel_f32(Surface &surface, std::int32_t x, std::int32_t y,
                     std::span<const float> values) {
  const TileKey key = tile_key_of(x, y);
  const auto bytes = tile_at(surface, key.tx, key.ty);
  const std::size_t b = surface.format.bytes_per_pixel();
  color::encode_samples(surface.format, values, bytes.subspan(pixel_index_in_tile(x, y) * b, b));
}

void fill_rect(Surface &surface, const geom::IntRect &rect, std::span<const float> values) {
  const std::size_t n = surface.format.samples_per_pixel();
  base::expects(values.size() >= n, "fill_rect: fewer values than samples per pixel");
  std::vector<std::uint8_t> pixel(surface.format.bytes_per_pixel(), 0);
  color::encode_samples(surface.format, values.first(n), pixel);
  const std::size_t b = pixel.size();
  TilePtr solid;
  detail::for_each_tile_part(rect, [&](const detail::TilePart &part) {
    if (part.inner == part.tile) {
      if (!solid)
        solid = filled_tile_buffer(surface.format, pixel);
      surface.tiles.insert_or_assign(part.key, solid);
      return;
    }
    const auto bytes = tile_at(surface, part.key.tx, part.key.ty);
    const auto row_bytes = static_cast<std::size_t>(part.inner.width()) * b;
    for (std::int32_t y = part.inner.y0; y < part.inner.y1; ++y)
      detail::fill_pixels(
          bytes.subspan(detail::tile_offset(part.tile, part.inner.x0, y) * b, row_bytes), pixel);
  });
}

void write_rect_interleaved(Surface &surface, const geom::IntRect &rect,
                            std::span<const std::uint8_t> bytes) {
  const std::size_t b = surface.format.bytes_per_pixel();
  const auto width = static_cast<std::uint64_t>(rect.width());
  std::uint64_t pixels = 0, expected = 0;
  const bool overflow =
      __builtin_mul_overflow(width, static_cast<std::uint64_t>(rect.height()), &pixels) ||
      __builtin_mul_overflow(pixels, std::uint64_t{b}, &expected);
  check_length(!overflow && expected == bytes.size(), "interleaved length mismatch", bytes.size(),
               expected);
  detail::for_each_tile_part(rect, [&](const detail::TilePart &part) {
    const auto tile = tile_at(surface, part.key.tx, part.key.ty);
    const auto row_bytes = static_cast<std::size_t>(part.inner.width()) * b;
    for (std::int32_t y = part.inner.y0; y < part.inner.y1; ++y)
      std::memcpy(tile.data() + detail::tile_offset(part.tile, part.inner.x0, y) * b,
                  bytes.data() + detail::region_offset(rect, width, part.inner.x0, y) * b,
                  row_bytes);
  });
}

Surface surface_from_interleaved(const color::PixelFormat &format, const geom::IntRect &rect,
                                 std::span<const std::uint8_t> bytes) {
  Surface surface = new_surface(format);
  write_rect_interleaved(surface, rect, bytes);
  return surface;
}

} // namespace raster
