#include "raster/surface_bounds.hpp"

#include "tile_alloc.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace raster {
namespace {

// First and last+1 differing pixel of one row of `count` pixels, or none when equal.
std::optional<std::pair<std::size_t, std::size_t>>
row_difference(const std::uint8_t *row, const std::uint8_t *reference, std::size_t b) noexcept {
  if (std::memcmp(row, reference, b * tile_size) == 0)
    return std::nullopt;
  std::size_t first = 0;
  while (std::memcmp(row + first * b, reference, b) == 0)
    ++first;
  std::size_t last = tile_size - 1;
  while (last > first && std::memcmp(row + last * b, reference, b) == 0)
    --last;
  return std::pair{first, last + 1};
}

std::optional<TileLocalRect> scan_tile(std::span<const std::uint8_t> tile,
                                       std::span<const std::uint8_t> reference_row,
                                       std::size_t b) noexcept {
  std::optional<TileLocalRect> found;
  const std::size_t row_bytes = b * tile_size;
  const std::size_t rows = std::min<std::size_t>(tile.size() / row_bytes, tile_size);
  for (std::size_t y = 0; y < rows; ++y) {
    const auto diff = row_difference(tile.data() + y * row_bytes, reference_row.data(), b);
    if (!diff)
      continue;
    const auto x0 = static_cast<std::uint16_t>(diff->first);
    const auto x1 = static_cast<std::uint16_t>(diff->second);
    if (!found)
      found = TileLocalRect{x0, static_cast<std::uint16_t>(y), x1, 0};
    found->x0 = std::min(found->x0, x0);
    found->x1 = std::max(found->x1, x1);
    found->y1 = static_cast<std::uint16_t>(y + 1);
  }
  return found;
}

constexpr bool inside(const geom::IntRect &t, const geom::IntRect &b) noexcept {
  return t.x0 >= b.x0 && t.x1 <= b.x1 && t.y0 >= b.y0 && t.y1 <= b.y1;
}

} // namespace

geom::IntRect tile_bounds(const Surface &surface) {
  geom::IntRect bounds{};
  for (const auto &[key, tile] : surface.tiles)
    bounds = geom::int_rect_union(bounds, tile_rect(key.tx, key.ty));
  return bounds.empty() ? geom::IntRect{} : bounds;
}

std::optional<TileLocalRect> tile_content_bounds(std::span<const std::uint8_t> tile,
                                                 std::span<const std::uint8_t> pixel) {
  if (pixel.empty())
    return std::nullopt;
  return scan_tile(tile, detail::pixel_row(pixel), pixel.size());
}

geom::IntRect content_bounds(const Surface &surface) {
  detail::expects_valid(surface);
  if (surface.tiles.empty())
    return {};
  std::int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
  for (const auto &[key, tile] : surface.tiles) {
    min_x = std::min(min_x, key.tx);
    max_x = std::max(max_x, key.tx);
    min_y = std::min(min_y, key.ty);
    max_y = std::max(max_y, key.ty);
  }
  // Border tiles of the tile box first: they widen the bounds early, so interior tiles can be
  // skipped once the bounds cover them.
  struct Candidate {
    std::int64_t distance;
    TileKey key;
    const Tile *tile;
  };
  std::vector<Candidate> order;
  order.reserve(surface.tiles.size());
  for (const auto &[key, tile] : surface.tiles) {
    const std::int64_t d = std::min({std::int64_t{key.tx} - min_x, std::int64_t{max_x} - key.tx,
                                     std::int64_t{key.ty} - min_y, std::int64_t{max_y} - key.ty});
    order.push_back({d, key, tile.get()});
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });

  const std::size_t b = surface.default_pixel.size();
  if (b == 0)
    return {};
  const auto reference_row = detail::pixel_row(surface.default_pixel);
  geom::IntRect bounds{};
  bool found = false;
  for (const Candidate &c : order) {
    const geom::IntRect t = tile_rect(c.key.tx, c.key.ty);
    if (found && (t.empty() || inside(t, bounds)))
      continue;
    const auto local = scan_tile(c.tile->bytes(), reference_row, b);
    if (!local)
      continue;
    const geom::IntRect r{
        saturate_i32(std::int64_t{t.x0} + local->x0), saturate_i32(std::int64_t{t.y0} + local->y0),
        saturate_i32(std::int64_t{t.x0} + local->x1), saturate_i32(std::int64_t{t.y0} + local->y1)};
    if (!found) {
      bounds = r;
      found = true;
    } else {
      bounds = {std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                std::max(bounds.y1, r.y1)};
    }
  }
  return found ? bounds : geom::IntRect{};
}

bool rect_has_tiles(const Surface &surface, const geom::IntRect &rect) {
  const TileRange range = tile_range(rect);
  if (range.empty() || surface.tiles.empty())
    return false;
  // Same answer either way; a huge range with few tiles walks the tiles instead of the keys.
  if (range.count() > surface.tiles.size())
    return std::any_of(surface.tiles.begin(), surface.tiles.end(), [&](const auto &entry) {
      const TileKey k = entry.first;
      return k.tx >= range.tx0 && k.tx <= range.tx1 && k.ty >= range.ty0 && k.ty <= range.ty1;
    });
  for (std::int64_t ty = range.ty0; ty <= range.ty1; ++ty)
    for (std::int64_t tx = range.tx0; tx <= range.tx1; ++tx)
      if (surface.tiles.contains(
              TileKey{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)}))
        return true;
  return false;
}

} // namespace raster
