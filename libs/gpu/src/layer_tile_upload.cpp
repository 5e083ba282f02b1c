/*
 * Brings a layer texture in line with the tiles of its surface, in squares of 256 pixels.
 * fill_layer_texture writes a new texture outside the area already copied, and
 * refresh_layer_texture writes only what changed since. Both collect stored tiles to send and
 * positions to reset to the default pixel, write the resets through upload_tile_block and pass the
 * tiles to upload_tiles. That step encodes each distinct tile once, in parallel batches, and
 * records it in entry.tiles, which the next refresh relies on.
 */
#include "layer_tile_upload.hpp"

#include "gpu/tile_block_write.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace gpu {
namespace {

// Limits how many encoded blocks are held at once: 150 groups go out as 64, 64 and 22.
constexpr std::size_t kBatch = 64;

struct UploadGroup {
  raster::TilePtr tile;
  std::vector<TilePosition> positions;
};

std::int32_t saturate(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// An empty outer rectangle contains nothing, so with no kept area the fill skips no tile.
bool contains(const geom::IntRect &outer, const geom::IntRect &inner) noexcept {
  return !outer.empty() && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

// One group per tile object, in the order the tiles were met.
std::vector<UploadGroup> group_by_tile(const std::vector<NotedTile> &noted) {
  std::vector<UploadGroup> groups;
  std::unordered_map<const raster::Tile *, std::size_t> index;
  for (const auto &[position, tile] : noted) {
    // try_emplace stores the next group index only for a tile not met before, so a tile placed at
    // five positions is encoded once and written five times.
    const auto [at, fresh] = index.try_emplace(tile.get(), groups.size());
    if (fresh)
      groups.push_back({tile, {}});
    groups[at->second].positions.push_back(position);
  }
  return groups;
}

} // namespace

void upload_tiles(Backend &backend, LayerTexture &entry, const raster::Surface &surface,
                  const std::vector<NotedTile> &noted, UploadCounters &counters,
                  const TileConverter &convert) {
  const std::vector<UploadGroup> groups = group_by_tile(noted);
  std::vector<std::vector<std::uint8_t>> blocks;
  for (std::size_t first = 0; first < groups.size(); first += kBatch) {
    const std::size_t count = std::min(kBatch, groups.size() - first);
    blocks.assign(count, {});
    (void)base::parallel_bands(
        0, static_cast<std::int64_t>(count), 1, [&](std::int64_t begin, std::int64_t end) {
          for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
            const UploadGroup &g = groups[first + i];
            // Each worker writes only its own slot of `blocks`, sized beforehand, so no lock is
            // needed.
            blocks[i] = convert(surface, g.tile.get(), entry.upload, g.positions[0]);
          }
        });
    // Runs on the calling thread after the encoding, so the backend, counters and entry.tiles are
    // not touched by the workers.
    for (std::size_t i = 0; i < count; ++i) {
      const UploadGroup &g = groups[first + i];
      counters.since_submit += upload_tile_block(backend, entry, g.positions, blocks[i]);
      for (const TilePosition &position : g.positions) {
        ++counters.tiles_uploaded;
        counters.bytes_uploaded += blocks[i].size();
        // Recorded after the write, so the next refresh skips this position while the surface
        // still holds the same tile object.
        entry.tiles[position] = g.tile;
      }
    }
  }
}

std::vector<std::uint8_t> tile_upload_bytes(const raster::Surface &surface,
                                            const raster::Tile *tile, UploadFormat format,
                                            const TilePosition &position) {
  return encode_tile(surface, tile, format, position.first, position.second);
}

std::vector<TilePosition> tile_positions(const geom::IntRect &rect) {
  std::vector<TilePosition> out;
  if (rect.empty())
    return out;
  // The shift rounds down for negative coordinates too, and x1 and y1 are exclusive: columns -10
  // to 300 cover tiles -1, 0 and 1.
  for (std::int32_t ty = rect.y0 >> 8; ty <= (rect.y1 - 1) >> 8; ++ty)
    for (std::int32_t tx = rect.x0 >> 8; tx <= (rect.x1 - 1) >> 8; ++tx)
      out.emplace_back(tx, ty);
  return out;
}

// Worked out in 64 bits and clamped, since the far edge can pass the 32-bit range: tile 8388607
// ends at 2147483648, which becomes 2147483647.
geom::IntRect tile_square(const TilePosition &position) noexcept {
  const std::int64_t x = std::int64_t{position.first} * 256;
  const std::int64_t y = std::int64_t{position.second} * 256;
  return {saturate(x), saturate(y), saturate(x + 256), saturate(y + 256)};
}

std::uint64_t upload_tile_block(Backend &backend, const LayerTexture &entry,
                                std::span<const TilePosition> positions,
                                std::span<const std::uint8_t> block) {
  const TileDestination destination{entry.texture, entry.rect.x0, entry.rect.y0, entry.upload,
                                    entry.encoder_copied};
  return write_tile_block(backend, destination, positions, block);
}

void fill_layer_texture(Backend &backend, LayerTexture &entry, const raster::Surface &surface,
                        const geom::IntRect &kept, UploadCounters &counters) {
  std::vector<NotedTile> noted;
  std::vector<TilePosition> clears;
  for (const TilePosition &position : tile_positions(entry.rect)) {
    // Texels here came with the copy from the old texture; the refresh checks whether their tiles
    // have changed since.
    if (contains(kept, tile_square(position)))
      continue;
    if (const auto stored = surface.tiles.find({position.first, position.second});
        stored != surface.tiles.end())
      noted.emplace_back(position, stored->second);
    else if (entry.default_nonzero)
      clears.push_back(position);
  }
  // One block of default pixels serves all the empty positions. It is needed only for a nonzero
  // default, because the cache clears a new texture to zero before the fill.
  if (!clears.empty())
    counters.since_submit += upload_tile_block(
        backend, entry, clears, tile_upload_bytes(surface, nullptr, entry.upload, {0, 0}));
  upload_tiles(backend, entry, surface, noted, counters);
}

void refresh_layer_texture(Backend &backend, LayerTexture &entry, const raster::Surface &surface,
                           const TextureStamp &stamp, UploadCounters &counters) {
  // Stamped even when nothing has changed, as trim and purge judge use by these values.
  entry.last_compose = stamp.compose;
  entry.last_pass = stamp.pass;
  entry.document = stamp.document;
  std::vector<NotedTile> noted;
  std::vector<TilePosition> clears;
  for (const TilePosition &position : tile_positions(entry.rect)) {
    const auto stored = surface.tiles.find({position.first, position.second});
    if (stored == surface.tiles.end()) {
      // Only a position that held a tile before needs a reset; erasing its record keeps later
      // refreshes from clearing it again.
      if (entry.tiles.erase(position) > 0)
        clears.push_back(position);
      continue;
    }
    const auto sent = entry.tiles.find(position);
    // Compares tile pointers, not pixels, so an edit is noticed only if it puts a new tile object
    // into the surface.
    if (sent == entry.tiles.end() || sent->second != stored->second)
      noted.emplace_back(position, stored->second);
  }
  // Unlike the fill, this must write zeros too, because the texture still shows the removed tile.
  if (!clears.empty()) {
    const std::vector<std::uint8_t> block =
        entry.default_nonzero ? tile_upload_bytes(surface, nullptr, entry.upload, {0, 0})
                              : std::vector<std::uint8_t>(block_bytes(entry.upload), 0);
    counters.since_submit += upload_tile_block(backend, entry, clears, block);
  }
  upload_tiles(backend, entry, surface, noted, counters);
}

} // namespace gpu
