#include "raster/region.hpp"

#include "row_codec.hpp"
#include "tile_alloc.hpp"
#include "tile_walk.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace raster {

std::optional<std::uint64_t> region_sample_count(const Surface &surface,
                                                 const geom::IntRect &rect) noexcept {
  const auto w = static_cast<std::uint64_t>(rect.width());
  const auto h = static_cast<std::uint64_t>(rect.height());
  const std::uint64_t n = surface.format.samples_per_pixel();
  std::uint64_t wh = 0, whn = 0;
  if (__builtin_mul_overflow(w, h, &wh) || __builtin_mul_overflow(wh, n, &whn))
    return std::nullopt;
  return whn;
}

namespace {

std::size_t checked_size(std::optional<std::uint64_t> count, std::size_t element_bytes) {
  if (!count || *count > std::numeric_limits<std::size_t>::max() / element_bytes)
    detail::out_of_memory(std::numeric_limits<std::uint64_t>::max());
  return static_cast<std::size_t>(*count);
}

void fill_default(float *dst, std::size_t pixels, std::span<const float> value) {
  const std::size_t n = value.size();
  if (n == 1) {
    std::fill_n(dst, pixels, value[0]);
    return;
  }
  for (std::size_t p = 0; p < pixels; ++p)
    std::copy_n(value.data(), n, dst + p * n);
}

} // namespace

void read_rect_f32_into(const Surface &surface, const geom::IntRect &rect, std::span<float> out) {
  detail::expects_valid(surface);
  const std::vector<float> default_value = default_pixel_f32(surface);
  const bool zero_default = detail::all_zero(surface.default_pixel);
  const std::size_t n = surface.format.samples_per_pixel();
  const std::size_t b = surface.format.bytes_per_pixel();
  const auto width = static_cast<std::uint64_t>(rect.width());
  if (width == 0)
    return;
  // Rows past the end of `out` are skipped anyway; not walking them keeps a short buffer over a
  // huge rectangle cheap.
  geom::IntRect walked = rect;
  const std::uint64_t rows_that_fit = out.size() / (width * n);
  if (rows_that_fit < static_cast<std::uint64_t>(rect.height()))
    walked.y1 = static_cast<std::int32_t>(std::int64_t{rect.y0} +
                                          static_cast<std::int64_t>(rows_that_fit) + 1);
  detail::for_each_tile_part(walked, [&](const detail::TilePart &part) {
    const Tile *tile = find_tile(surface, part.key);
    if (!tile && zero_default)
      return;
    const auto pixels = static_cast<std::size_t>(part.inner.width());
    for (std::int32_t y = part.inner.y0; y < part.inner.y1; ++y) {
      const std::uint64_t at = detail::region_offset(rect, width, part.inner.x0, y) * n;
      if (at > out.size() || out.size() - at < pixels * n)
        continue;
      float *dst = out.data() + at;
      if (tile)
        detail::decode_row(tile->bytes().data() +
                               detail::tile_offset(part.tile, part.inner.x0, y) * b,
                           surface.format.sample, pixels * n, dst);
      else
        fill_default(dst, pixels, default_value);
    }
  });
}

std::vector<float> read_rect_f32(const Surface &surface, const geom::IntRect &rect) {
  std::vector<float> out(checked_size(region_sample_count(surface, rect), sizeof(float)), 0.0f);
  read_rect_f32_into(surface, rect, out);
  return out;
}

void read_rect_f32_reuse(const Surface &surface, const geom::IntRect &rect,
                         std::vector<float> &buffer) {
  buffer.clear();
  buffer.resize(checked_size(region_sample_count(surface, rect), sizeof(float)), 0.0f);
  read_rect_f32_into(surface, rect, buffer);
}

std::expected<std::vector<float>, SurfaceAllocError> try_read_rect_f32(const Surface &surface,
                                                                       const geom::IntRect &rect) {
  const auto count = region_sample_count(surface, rect);
  if (!count || *count >= (std::uint64_t{1} << 62))
    return std::unexpected(SurfaceAllocError::too_large());
  std::vector<float> out;
  try {
    out.resize(static_cast<std::size_t>(*count), 0.0f);
  } catch (const std::bad_alloc &) {
    return std::unexpected(SurfaceAllocError::out_of_memory(*count * 4));
  } catch (const std::length_error &) {
    return std::unexpected(SurfaceAllocError::out_of_memory(*count * 4));
  }
  read_rect_f32_into(surface, rect, out);
  return out;
}

void read_pixel_f32(const Surface &surface, std::int32_t x, std::int32_t y,
                    std::span<float> values) {
  detail::expects_valid(surface);
  const std::size_t n = std::min(values.size(), surface.format.samples_per_pixel());
  const Tile *tile = find_tile(surface, tile_key_of(x, y));
  const std::uint8_t *pixel =
      tile ? tile->bytes().data() + pixel_index_in_tile(x, y) * surface.format.bytes_per_pixel()
           : surface.default_pixel.data();
  for (std::size_t i = 0; i < n; ++i)
    values[i] = color::load_sample(pixel, surface.format.sample, i);
}

std::vector<std::uint8_t> read_rect_bytes(const Surface &surface, const geom::IntRect &rect) {
  detail::expects_valid(surface);
  const std::size_t b = surface.format.bytes_per_pixel();
  const auto width = static_cast<std::uint64_t>(rect.width());
  std::uint64_t pixels = 0;
  const bool overflow =
      __builtin_mul_overflow(width, static_cast<std::uint64_t>(rect.height()), &pixels);
  std::vector<std::uint8_t> out(
      checked_size(overflow ? std::nullopt : std::optional<std::uint64_t>(pixels), b) * b, 0);
  detail::for_each_tile_part(rect, [&](const detail::TilePart &part) {
    const Tile *tile = find_tile(surface, part.key);
    const auto row_bytes = static_cast<std::size_t>(part.inner.width()) * b;
    for (std::int32_t y = part.inner.y0; y < part.inner.y1; ++y) {
      std::uint8_t *dst = out.data() + detail::region_offset(rect, width, part.inner.x0, y) * b;
      if (tile)
        std::memcpy(dst,
                    tile->bytes().data() + detail::tile_offset(part.tile, part.inner.x0, y) * b,
                    row_bytes);
      else
        detail::fill_pixels({dst, row_bytes}, surface.default_pixel);
    }
  });
  return out;
}

} // namespace raster
