/*
 * Keeps a stroke as sparse 64 by 64 tiles of coverage, with optional colour and wet planes. Each
 * dab's mask pulls coverage towards the dab's opacity, never lowering it, and marks the tiles it
 * meets as dirty until a caller takes that set. Buffers can be cut down to chosen tiles and
 * merged, which serves previews and several strokes drawn together. The wet plane stays separate
 * from coverage and is applied only on reading, through wet_coverage.
 */
#include "paint/stroke_tiles.hpp"

#include <algorithm>

namespace paint {
namespace {

std::vector<StrokeTileKey> sorted_keys(const auto &packed_keys) {
  std::vector<StrokeTileKey> keys;
  keys.reserve(packed_keys.size());
  for (const std::uint64_t packed : packed_keys)
    keys.push_back(unpack_key(packed));
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The mask is laid out for the whole rect, while part is the piece inside one tile, so rows are
// found relative to rect.
bool any_positive(std::span<const float> mask, const geom::IntRect &rect,
                  const geom::IntRect &part) {
  const auto width = static_cast<std::size_t>(rect.width());
  for (std::int32_t y = part.y0; y < part.y1; ++y) {
    const float *row = mask.data() + static_cast<std::size_t>(y - rect.y0) * width;
    for (std::int32_t x = part.x0; x < part.x1; ++x)
      if (row[x - rect.x0] > 0)
        return true;
  }
  return false;
}

// Raises the tile's coverage under the mask; true when any mask value was positive.
// The same with the dab's colour mixed into the pixels whose coverage grows.
bool raise_with_color(StrokeTile &tile, StrokeTileKey key, std::span<const float> mask,
                      const geom::IntRect &rect, const geom::IntRect &part, float opacity,
                      std::span<const float> color) {
  const auto width = static_cast<std::size_t>(rect.width());
  const std::size_t n = color.size();
  bool any = false;
  for (std::int32_t y = part.y0; y < part.y1; ++y)
    for (std::int32_t x = part.x0; x < part.x1; ++x) {
      const float m = mask[static_cast<std::size_t>(y - rect.y0) * width +
                           static_cast<std::size_t>(x - rect.x0)];
      if (!(m > 0))
        continue;
      any = true;
      const std::size_t i = static_cast<std::size_t>(y - key.ty * 64) * 64 +
                            static_cast<std::size_t>(x - key.tx * 64);
      float &c = tile.coverage[i];
      // Moves c the fraction m towards opacity: from 0.2 with m 0.5 and opacity 0.8 it reaches
      // 0.5. Coverage already at or above opacity stays.
      const float raised = c < opacity ? c + m * (opacity - c) : c;
      if (!(raised > c))
        continue;
      // The share of the remaining 1 - c that this dab fills; from 0.2 to 0.5 it is 0.3 / 0.8 =
      // 0.375. Mixing by it keeps colour premultiplied: a plane value of 0.2 with dab colour 1
      // becomes 0.2 * 0.625 + 0.375 = 0.5, equal to the new coverage.
      const float t = c < 1 ? (raised - c) / (1 - c) : 0.0f;
      for (std::size_t k = 0; k < n; ++k) {
        float &v = tile.color[i * n + k];
        v = v * (1 - t) + color[k] * t;
      }
      c = raised;
    }
  return any;
}

// Follows the coverage rule of raise_with_color, but with a select in place of early exits, which
// suits vectorised loops.
bool raise_coverage(StrokeTile &tile, StrokeTileKey key, std::span<const float> mask,
                    const geom::IntRect &rect, const geom::IntRect &part, float opacity) {
  const auto width = static_cast<std::size_t>(rect.width());
  bool any = false;
  for (std::int32_t y = part.y0; y < part.y1; ++y) {
    const float *row = mask.data() + static_cast<std::size_t>(y - rect.y0) * width;
    float *cov = tile.coverage.data() + static_cast<std::size_t>(y - key.ty * 64) * 64;
    const float *m = row - rect.x0;
    float *c = cov - key.tx * 64;
    for (std::int32_t x = part.x0; x < part.x1; ++x) {
      const float raised = c[x] + m[x] * (opacity - c[x]);
      any |= m[x] > 0;
      c[x] = m[x] > 0 && c[x] < opacity ? raised : c[x];
    }
  }
  return any;
}

// Keeps the larger wet value under every covered pixel; a NaN leaves the plane as it is.
void raise_wet(StrokeTile &tile, StrokeTileKey key, std::span<const float> mask,
               std::span<const float> wet, const geom::IntRect &rect, const geom::IntRect &part) {
  const auto width = static_cast<std::size_t>(rect.width());
  for (std::int32_t y = part.y0; y < part.y1; ++y)
    for (std::int32_t x = part.x0; x < part.x1; ++x) {
      const std::size_t from =
          static_cast<std::size_t>(y - rect.y0) * width + static_cast<std::size_t>(x - rect.x0);
      const std::size_t to = static_cast<std::size_t>(y - key.ty * 64) * 64 +
                             static_cast<std::size_t>(x - key.tx * 64);
      if (mask[from] > 0 && wet[from] > tile.wet[to])
        tile.wet[to] = wet[from];
    }
}

} // namespace

// A smoothstep between half and full coverage: wet 0 keeps all of it, wet 0.25 gives a = 0.5 and
// keeps 0.75, and wet 0.5 or more keeps half.
float wet_coverage(float coverage, float wet) noexcept {
  const float a = std::clamp(1 - 2 * wet, 0.0f, 1.0f);
  return coverage * (0.5f + 0.5f * a * a * (3 - 2 * a));
}

// Both mask and wet must be packed row by row to rect, with rect.width() values per row.
void accumulate_mask(StrokeTiles &buffer, const geom::IntRect &rect, std::span<const float> mask,
                     float opacity, std::span<const float> color, std::span<const float> wet) {
  const bool colored = buffer.channels > 0 && !color.empty();
  // Surplus colour values are cut off, so writes stay inside a plane sized for channels values per
  // pixel.
  if (colored)
    color = color.first(std::min<std::size_t>(color.size(), buffer.channels));
  if (rect.empty())
    return;
  buffer.bounds = buffer.bounds.empty() ? rect : geom::int_rect_union(buffer.bounds, rect);
  // The shift floors, so negative coordinates work too: x from -5 to 70 covers tiles -1, 0 and 1.
  for (std::int32_t ty = rect.y0 >> 6; ty <= (rect.y1 - 1) >> 6; ++ty) {
    for (std::int32_t tx = rect.x0 >> 6; tx <= (rect.x1 - 1) >> 6; ++tx) {
      const StrokeTileKey key{tx, ty};
      const geom::IntRect t = stroke_tile_rect(key);
      const geom::IntRect part{std::max(t.x0, rect.x0), std::max(t.y0, rect.y0),
                               std::min(t.x1, rect.x1), std::min(t.y1, rect.y1)};
      const std::uint64_t packed = pack_key(key);
      auto it = buffer.tiles.find(packed);
      if (it == buffer.tiles.end()) {
        // A tile is created only once the mask has something in it, so the empty corners of a
        // round dab cost no memory.
        if (!any_positive(mask, rect, part))
          continue;
        it = buffer.tiles.try_emplace(packed).first;
      }
      StrokeTile &tile = it->second;
      if (colored && tile.color.empty())
        tile.color.assign(kStrokeTilePixels * buffer.channels, 0.0f);
      if (!wet.empty()) {
        if (tile.wet.empty())
          tile.wet.assign(kStrokeTilePixels, 0.0f);
        raise_wet(tile, key, mask, wet, rect, part);
      }
      const bool raised = colored ? raise_with_color(tile, key, mask, rect, part, opacity, color)
                                  : raise_coverage(tile, key, mask, rect, part, opacity);
      // True for any positive mask value, even where coverage did not grow, because the wet plane
      // may still have changed.
      if (raised)
        buffer.dirty.insert(packed);
    }
  }
}

// Hands the dirty set over and empties it, so each change is reported once.
std::vector<StrokeTileKey> take_dirty_tiles(StrokeTiles &buffer) {
  std::vector<StrokeTileKey> keys = sorted_keys(buffer.dirty);
  buffer.dirty.clear();
  return keys;
}

std::vector<StrokeTileKey> all_tile_keys(const StrokeTiles &buffer) {
  std::vector<std::uint64_t> packed;
  packed.reserve(buffer.tiles.size());
  for (const auto &[key, tile] : buffer.tiles)
    packed.push_back(key);
  return sorted_keys(packed);
}

// This empties the dirty set, so a later take_dirty_tiles returns only newer changes. Whole tiles
// are clipped to the bounds: tile 0 to 64 with bounds 10 to 20 yields 10 to 20.
geom::IntRect stroke_bounds(StrokeTiles &buffer) {
  geom::IntRect changed;
  for (const StrokeTileKey key : take_dirty_tiles(buffer))
    changed = geom::int_rect_union(changed, stroke_tile_rect(key));
  const geom::IntRect &b = buffer.bounds;
  const geom::IntRect clipped{std::max(changed.x0, b.x0), std::max(changed.y0, b.y0),
                              std::min(changed.x1, b.x1), std::min(changed.y1, b.y1)};
  return changed.empty() || clipped.empty() ? geom::IntRect{} : clipped;
}

// Marks existing tiles only; a dirty key without a tile would have nothing to composite.
void mark_dirty_tiles(StrokeTiles &buffer, const geom::IntRect &rect) {
  if (rect.empty() || buffer.tiles.empty())
    return;
  for (std::int32_t ty = rect.y0 >> 6; ty <= (rect.y1 - 1) >> 6; ++ty)
    for (std::int32_t tx = rect.x0 >> 6; tx <= (rect.x1 - 1) >> 6; ++tx) {
      const std::uint64_t packed = pack_key({tx, ty});
      if (buffer.tiles.contains(packed))
        buffer.dirty.insert(packed);
    }
}

// Copies the tiles named in keys, preferring override_from for each one and skipping keys found in
// neither. The bounds come whole from one buffer, and the copy starts with no dirty tiles.
StrokeTiles snapshot_tiles(const StrokeTiles &source, const StrokeTiles *override_from,
                           std::span<const std::uint64_t> keys) {
  StrokeTiles out;
  out.channels = source.channels;
  out.bounds = override_from ? override_from->bounds : source.bounds;
  for (const std::uint64_t key : keys) {
    if (override_from) {
      if (const auto it = override_from->tiles.find(key); it != override_from->tiles.end()) {
        out.tiles.emplace(key, it->second);
        continue;
      }
    }
    if (const auto it = source.tiles.find(key); it != source.tiles.end())
      out.tiles.emplace(key, it->second);
  }
  return out;
}

// Joins two strokes by taking the larger coverage per pixel, so overlaps do not darken as a second
// blend would. On a tie the values in into stay.
void merge_stroke_tiles(StrokeTiles &into, const StrokeTiles &from) {
  into.bounds = into.bounds.empty() ? from.bounds : geom::int_rect_union(into.bounds, from.bounds);
  for (const auto &[key, tile] : from.tiles) {
    const auto [it, inserted] = into.tiles.try_emplace(key, tile);
    if (!inserted) {
      StrokeTile &to = it->second;
      // A missing wet plane counts as all zeros, so taking the other plane whole equals the
      // per-pixel maximum.
      if (to.wet.empty())
        to.wet = tile.wet;
      else if (!tile.wet.empty())
        for (std::size_t i = 0; i < kStrokeTilePixels; ++i)
          to.wet[i] = tile.wet[i] > to.wet[i] ? tile.wet[i] : to.wet[i];
      const std::size_t n = into.channels;
      const bool colors = n > 0 && !to.color.empty() && !tile.color.empty();
      for (std::size_t i = 0; i < kStrokeTilePixels; ++i) {
        if (!(tile.coverage[i] > to.coverage[i]))
          continue;
        to.coverage[i] = tile.coverage[i];
        // Colour is premultiplied by coverage, so it has to be replaced together with it.
        if (colors)
          std::copy_n(tile.color.data() + i * n, n, to.color.data() + i * n);
      }
    }
    into.dirty.insert(key);
  }
}

float stroke_coverage_at(const StrokeTiles &buffer, std::int32_t x, std::int32_t y) {
  const auto it = buffer.tiles.find(pack_key({x >> 6, y >> 6}));
  if (it == buffer.tiles.end())
    return 0.0f;
  // The mask also suits negative coordinates: x = -1 lies in tile -1, column 63.
  const std::size_t i = static_cast<std::size_t>(y & 63) * 64 + static_cast<std::size_t>(x & 63);
  const float c = it->second.coverage[i];
  if (!(c > 0))
    return 0.0f;
  return it->second.wet.empty() ? c : wet_coverage(c, it->second.wet[i]);
}

} // namespace paint
