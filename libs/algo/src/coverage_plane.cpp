/*
 * Converts between flat coverage planes, one float per pixel of a rectangle, and tiled grey 8-bit
 * mask surfaces. Reading gives a plane in row-major order, with a fast path for surfaces already
 * in the mask format. Writing combines the new plane with the old one, encodes each tile in
 * parallel and stores only tiles with some coverage. An absent tile in a written mask therefore
 * means zero.
 */
#include "algo/coverage_plane.hpp"

#include "base/parallel.hpp"
#include "pixel/sample_encoding.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <array>

namespace algo {
namespace {

constexpr color::PixelFormat kMaskFormat{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                         false};

std::size_t plane_size(const geom::IntRect &rect) noexcept {
  return static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height());
}

// Reading past the end gives 0, which lets write_plane take an empty old plane.
float value_at(std::span<const float> values, std::size_t i) noexcept {
  return i < values.size() ? values[i] : 0.0f;
}

// Rounds to the nearest storable byte level, so that new values are combined on the same 8-bit
// steps the mask uses.
float quantised(float v) noexcept { return static_cast<float>(color::encode_u8(v)) / 255.0f; }

// In byte terms, old 200 and new 50 give 50 for Replace, 200 for Add, 150 for Subtract and 50 for
// the remaining kind, which keeps the smaller. Replace skips the rounding because the tile writer
// encodes the value anyway.
float combine(MaskCombine kind, float old_value, float new_value) noexcept {
  switch (kind) {
  case MaskCombine::Replace:
    return new_value;
  case MaskCombine::Add:
    return std::max(old_value, quantised(new_value));
  case MaskCombine::Subtract:
    return std::max(old_value - quantised(new_value), 0.0f);
  default:
    return std::min(old_value, quantised(new_value));
  }
}

// Grey U8 masks are read through a byte table, one tile lookup per run of up to 256 pixels.
void read_grey8_plane(const raster::Surface &surface, const geom::IntRect &rect,
                      std::vector<float> &out) {
  std::array<float, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<float>(i) / 255.0f;
  const std::vector<float> fallback = raster::default_pixel_f32(surface);
  const float default_value = fallback.empty() ? 0.0f : fallback[0];
  const std::size_t width = static_cast<std::size_t>(rect.width());
  // No cancel check: the whole plane is wanted.
  (void)base::parallel_bands(rect.y0, rect.y1, 8, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y64 = begin; y64 < end; ++y64) {
      const auto y = static_cast<std::int32_t>(y64);
      float *row = out.data() + static_cast<std::size_t>(y64 - rect.y0) * width;
      for (std::int64_t x = rect.x0; x < rect.x1;) {
        // The run stops at the next multiple of 256 or at the rect's edge: x = 300 runs to 512,
        // and x = -10 runs to 0 because the shift rounds down.
        const std::int64_t run_end = std::min<std::int64_t>(((x >> 8) + 1) << 8, rect.x1);
        const raster::Tile *tile =
            raster::find_tile(surface, raster::tile_key_of(static_cast<std::int32_t>(x), y));
        for (std::int64_t i = x; i < run_end; ++i) {
          const std::size_t at = raster::pixel_index_in_tile(static_cast<std::int32_t>(i), y);
          // A missing tile, or one too short for this index, reads as the surface's default value.
          row[i - rect.x0] = tile && tile->size() > at ? table[tile->bytes()[at]] : default_value;
        }
        x = run_end;
      }
    }
  });
}

struct TileOutcome {
  raster::TilePtr tile; // null: the position stays at the default 0
};

// Encodes the part of one tile that lies in rect, leaving the rest 0. The lowest and highest byte
// seen then decide whether the tile is dropped, shared or kept.
TileOutcome write_plane_tile(std::int32_t tx, std::int32_t ty, const geom::IntRect &rect,
                             std::span<const float> plane, std::span<const float> old_plane,
                             MaskCombine kind, const raster::TilePtr &full_tile) {
  const geom::IntRect tile_rect = raster::tile_rect(tx, ty);
  const geom::IntRect covered = raster::intersect(tile_rect, rect);
  const bool full = covered == tile_rect;
  const std::uint8_t zero = 0;
  std::shared_ptr<raster::Tile> buffer = raster::filled_tile_buffer(kMaskFormat, {&zero, 1});
  std::uint8_t *bytes = buffer->bytes().data();
  const std::int64_t width = rect.width();
  // A partly covered tile has zeros outside rect, so starting at 0 keeps it from passing as full
  // even if each written byte is 255.
  std::uint8_t lowest = full ? 255 : 0;
  std::uint8_t highest = 0;
  for (std::int32_t y = covered.y0; y < covered.y1; ++y) {
    for (std::int32_t x = covered.x0; x < covered.x1; ++x) {
      const auto i = static_cast<std::size_t>((std::int64_t{y} - rect.y0) * width + x - rect.x0);
      const std::uint8_t b =
          color::encode_u8(combine(kind, value_at(old_plane, i), value_at(plane, i)));
      // Rows within a tile are 256 bytes apart, whatever the width of the plane.
      bytes[static_cast<std::size_t>(y - tile_rect.y0) * 256 + (x - tile_rect.x0)] = b;
      lowest = std::min(lowest, b);
      highest = std::max(highest, b);
    }
  }
  if (highest == 0)
    return {};
  // Fully covered tiles all point to one shared tile, and the buffer just filled is released.
  if (lowest == 255)
    return {full_tile};
  return {std::move(buffer)};
}

raster::Surface write_plane(std::span<const float> plane, std::span<const float> old_plane,
                            const geom::IntRect &rect, MaskCombine kind) {
  raster::Surface mask = raster::new_surface(kMaskFormat);
  if (rect.empty())
    return mask;
  const float one = 1.0f;
  const raster::TilePtr full_tile = raster::pixels_from_f32(mask, {&one, 1});
  const raster::TileRange range = raster::tile_range(rect);
  // The range includes its last column, hence the + 1: tiles 0 to 2 are three columns.
  const std::int64_t columns = std::int64_t{range.tx1} - range.tx0 + 1;
  // Each worker fills its own slot, and the surface's tile map is touched only afterwards by the
  // calling thread, so no lock is needed.
  std::vector<TileOutcome> outcomes(range.count());
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(outcomes.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          const auto tx = static_cast<std::int32_t>(range.tx0 + i % columns);
          const auto ty = static_cast<std::int32_t>(range.ty0 + i / columns);
          outcomes[static_cast<std::size_t>(i)] =
              write_plane_tile(tx, ty, rect, plane, old_plane, kind, full_tile);
        }
      });
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].tile)
      continue;
    const auto tx = static_cast<std::int32_t>(range.tx0 + static_cast<std::int64_t>(i) % columns);
    const auto ty = static_cast<std::int32_t>(range.ty0 + static_cast<std::int64_t>(i) / columns);
    mask.tiles[{tx, ty}] = std::move(outcomes[i].tile);
  }
  return mask;
}

} // namespace

// A null surface or an empty rect gives zeros, or an empty plane. For other formats only the first
// sample of each pixel counts: with four samples, elements 0, 4, 8 and so on are taken.
std::vector<float> coverage_plane_from_surface(const raster::Surface *surface,
                                               const geom::IntRect &rect) {
  const std::size_t n = plane_size(rect);
  std::vector<float> out(n, 0.0f);
  if (!surface || n == 0)
    return out;
  if (surface->format == kMaskFormat) {
    read_grey8_plane(*surface, rect, out);
    return out;
  }
  const std::size_t stride = surface->format.samples_per_pixel();
  std::vector<float> samples(n * stride, 0.0f);
  raster::read_rect_f32_into(*surface, rect, samples);
  if (stride == 1)
    return samples;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = samples[i * stride];
  return out;
}

// An empty result means that no coverage is left or that rect is empty. The mask is built anew
// from rect alone, so existing coverage outside rect is not carried over.
std::optional<raster::Surface> float_plane_to_surface(const raster::Surface *existing,
                                                      std::span<const float> plane,
                                                      const geom::IntRect &rect, MaskCombine kind) {
  if (rect.empty())
    return std::nullopt;
  std::vector<float> old_plane;
  if (kind != MaskCombine::Replace)
    old_plane = coverage_plane_from_surface(existing, rect);
  raster::Surface mask = write_plane(plane, old_plane, rect, kind);
  if (mask.tiles.empty())
    return std::nullopt;
  return mask;
}

// Unlike float_plane_to_surface, this returns a surface without tiles when the plane is all zero.
raster::Surface float_plane_to_mask(std::span<const float> plane, const geom::IntRect &rect) {
  return write_plane(plane, {}, rect, MaskCombine::Replace);
}

} // namespace algo
