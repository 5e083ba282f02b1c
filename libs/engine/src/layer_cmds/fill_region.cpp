/*
 * Fills a rectangle tile by tile. The calling thread lists the overlapping tiles and prepares the
 * shared solid and default tiles, then pool workers build replacement buffers while only reading
 * the surface. Each result goes into the slot with its key's index, so the results need no lock,
 * and a mutex guards just the first error. The surface's tile map is written after the workers are
 * done, and only if none of them failed. Requests that pass through granted() ask the installed
 * gate first, so a refusal is reported like a failed allocation.
 */
#include "layer_cmds/fill_region.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "pixel/sample_encoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace engine {
namespace {

constexpr std::string_view kLabel = "filling pixels";
// These two limits size the stack arrays used per pixel. fill_one_tile checks the format against
// both before any pixel is read, so blend_pixel can rely on them; raise them together, as 8
// samples of 4 bytes make the 32 bytes.
constexpr std::size_t kMaxSamples = 8;
constexpr std::size_t kMaxPixelBytes = 32;
constexpr std::int64_t kTilesPerRun = 4;

// The product is taken in 64 bits and then saturated, because a tile at the edge of the coordinate
// range ends outside 32 bits. With 256-pixel tiles, tx = -1 covers x from -256 up to 0, while tx =
// 8388607 would end at 2147483648 and is cut to 2147483647.
geom::IntRect tile_rect(const raster::TileKey &key) {
  const std::int64_t x = std::int64_t{key.tx} * raster::tile_size;
  const std::int64_t y = std::int64_t{key.ty} * raster::tile_size;
  return {raster::saturate_i32(x), raster::saturate_i32(y),
          raster::saturate_i32(x + raster::tile_size), raster::saturate_i32(y + raster::tile_size)};
}

// Disjoint rectangles give x1 <= x0 or y1 <= y0, which the callers either test with empty() or
// walk as loops that never run.
geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Borrowed from the innermost living FillMemoryGateScope; null grants every request.
std::atomic<const FillMemoryGate *> installed_gate{nullptr};

// Runs on worker threads as well, so a gate has to bear concurrent calls. The acquire load pairs
// with the exchange in the scope's constructor, which makes the gate's contents visible to the
// thread that finds the pointer.
bool granted(FillRequest request, std::uint64_t bytes) {
  const FillMemoryGate *gate = installed_gate.load(std::memory_order_acquire);
  return !gate || (*gate)(request, bytes);
}

EngineError memory_while(std::string_view label, const raster::SurfaceAllocError &error) {
  return EngineError::message(fmt::format(
      "not enough memory while {} ({}); the document was not changed", label, error.display()));
}

// The mask's first sample at (x, y) inside one tile: from its tile, else its default pixel.
struct MaskTile {
  const std::uint8_t *bytes = nullptr;
  // Zero stands for a mask without this tile: the index is then ignored and every position reads
  // the same default pixel. Otherwise it is the stride between pixels.
  std::size_t pixel_bytes = 0;
  color::SampleFormat sample = color::SampleFormat::U8;
  float at(std::int32_t x, std::int32_t y) const noexcept {
    const std::size_t index = raster::pixel_index_in_tile(x, y);
    return color::load_sample(bytes + (pixel_bytes ? index * pixel_bytes : 0), sample, 0);
  }
};

// The result points into the mask's own storage, so the mask must outlive it and stay unmodified
// meanwhile.
MaskTile mask_tile(const raster::Surface &mask, const raster::TileKey &key) {
  const auto it = mask.tiles.find(key);
  if (it == mask.tiles.end())
    return {mask.default_pixel.data(), 0, mask.format.sample};
  return {it->second->bytes().data(), mask.format.bytes_per_pixel(), mask.format.sample};
}

// One pixel blended towards the fill by coverage `m`; writes the encoded bytes to `out` and
// answers whether they differ from `in`.
bool blend_pixel(const MaskedFill &fill, const std::uint8_t *in, std::uint8_t *out, float m) {
  const color::PixelFormat &format = fill.target.format;
  const std::size_t colours = format.color_channels();
  float values[kMaxSamples];
  for (std::size_t i = 0; i < format.samples_per_pixel(); ++i)
    values[i] = color::load_sample(in, format.sample, i);
  // A format without alpha counts as opaque, which makes `mixed` 1 and reduces the formula below
  // to a plain interpolation.
  const float alpha = format.alpha ? values[colours] : 1.0f;
  const float a = m * fill.strength;
  // Source-over with unpremultiplied colour: each side is weighted by its alpha and the sum
  // divided by the resulting alpha. With alpha 0.5, value 0.2, fill 1.0 and a = 0.5, mixed is 0.75
  // and the value becomes (0.05 + 0.5) / 0.75, about 0.733. The test on `mixed` avoids dividing by
  // zero.
  const float mixed = (1 - a) * alpha + a;
  for (std::size_t c = 0; c < colours; ++c)
    values[c] = mixed > 0 ? ((1 - a) * alpha * values[c] + a * fill.colour[c]) / mixed : 0;
  // With keep_alpha the colour still moves by the weights above, but the old alpha is stored back.
  if (format.alpha)
    values[colours] = fill.keep_alpha ? alpha : mixed;
  for (std::size_t i = 0; i < format.samples_per_pixel(); ++i)
    color::store_sample(out, format.sample, i, values[i]);
  // Comparing encoded bytes rather than floats means that a change lost in rounding counts as
  // none, so it does not force a copy of the tile.
  return std::memcmp(in, out, format.bytes_per_pixel()) != 0;
}

// The tile's new buffer, null when no pixel changes, or the memory error.
EngineResult<raster::TilePtr> fill_one_tile(const MaskedFill &fill, const raster::TileKey &key) {
  const geom::IntRect whole = tile_rect(key);
  const geom::IntRect rect = intersect(whole, fill.rect);
  if (rect.empty())
    return nullptr;
  // The shared tile replaces all the pixels at once, so a tile cut by the region's edge or only
  // partly covered has to go through the blend below. The mask scan is the costly test and comes
  // last.
  if (fill.solid && rect == whole && (!fill.mask || region_fully_set(*fill.mask, whole)))
    return fill.solid;
  const color::PixelFormat &format = fill.target.format;
  const std::size_t pixel_bytes = format.bytes_per_pixel();
  if (format.samples_per_pixel() > kMaxSamples || pixel_bytes > kMaxPixelBytes)
    return nullptr;
  // A tile the target lacks is blended from the default pixel's tile. With neither there is
  // nothing to read, and the tile stays absent.
  const auto held = fill.target.tiles.find(key);
  const raster::Tile *source =
      held != fill.target.tiles.end() ? held->second.get() : fill.default_tile.get();
  if (!source)
    return nullptr;
  const MaskTile coverage = fill.mask ? mask_tile(*fill.mask, key) : MaskTile{};
  std::shared_ptr<raster::Tile> copy;
  std::uint8_t encoded[kMaxPixelBytes];
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
      const float m = fill.mask ? coverage.at(x, y) : 1.0f;
      // Written as a negation so that a NaN coverage is skipped along with zero and negative ones.
      if (!(m > 0))
        continue;
      const std::size_t offset = raster::pixel_index_in_tile(x, y) * pixel_bytes;
      if (!blend_pixel(fill, source->bytes().data() + offset, encoded, m))
        continue;
      // The copy is made at the first pixel that really changes, and takes the whole source so
      // that skipped pixels keep their bytes. Blending goes on reading from the source, which
      // other holders may share and which is never written.
      if (!copy) {
        if (granted(FillRequest::TileCopy, source->size()))
          copy = raster::Tile::try_allocate(source->size());
        if (!copy)
          return std::unexpected(
              memory_while(fill.label, raster::SurfaceAllocError::out_of_memory(source->size())));
        std::memcpy(copy->bytes().data(), source->bytes().data(), source->size());
      }
      std::memcpy(copy->bytes().data() + offset, encoded, pixel_bytes);
    }
  return raster::TilePtr(std::move(copy));
}

// Every tile overlapping the region, or the reservation's refusal.
EngineResult<std::vector<raster::TileKey>> overlapping_tiles(const geom::IntRect &region) {
  // Needs a non-empty region. The right edge is exclusive, hence x1 - 1: x from 200 to 520 touches
  // columns 0 to 2, so 3. The shift rounds down for negative positions too, putting x = -1 in
  // column -1. Counting in 64 bits keeps the product of columns and rows from overflowing.
  const std::int64_t columns = std::int64_t{(region.x1 - 1) >> 8} - (region.x0 >> 8) + 1;
  const std::int64_t rows = std::int64_t{(region.y1 - 1) >> 8} - (region.y0 >> 8) + 1;
  auto keys = reserve_fill_tiles(std::uint64_t(columns) * std::uint64_t(rows));
  if (!keys)
    return keys;
  for (std::int32_t ty = region.y0 >> 8; ty <= (region.y1 - 1) >> 8; ++ty)
    for (std::int32_t tx = region.x0 >> 8; tx <= (region.x1 - 1) >> 8; ++tx)
      keys->push_back({tx, ty});
  return keys;
}

// A whole tile of one pixel, or the memory error.
EngineResult<raster::TilePtr> whole_tile(FillRequest request, const color::PixelFormat &format,
                                         std::span<const std::uint8_t> pixel) {
  const std::uint64_t bytes = std::uint64_t{raster::kTilePixels} * format.bytes_per_pixel();
  if (!granted(request, bytes))
    return std::unexpected(memory_while(kLabel, raster::SurfaceAllocError::out_of_memory(bytes)));
  auto tile = raster::new_tile_buffer(format, pixel);
  if (!tile)
    return std::unexpected(memory_while(kLabel, tile.error()));
  return raster::TilePtr(std::move(*tile));
}

} // namespace

// gate_ is declared before previous_, so it is complete when its address is published here.
FillMemoryGateScope::FillMemoryGateScope(FillMemoryGate gate)
    : gate_(std::move(gate)), previous_(installed_gate.exchange(&gate_)) {}

// Scopes must end in the reverse order of their creation, or a pointer to a destroyed gate would
// be put back. No fill may still be running under this gate.
FillMemoryGateScope::~FillMemoryGateScope() { installed_gate.store(previous_); }

EngineResult<std::vector<raster::TileKey>> reserve_fill_tiles(std::uint64_t count,
                                                              std::string_view label) {
  const auto refused = [label](std::string inner) {
    return EngineError::message(
        fmt::format("not enough memory for {} ({}); the document was not changed", label, inner));
  };
  // Checked by division, since the multiplication below would already have wrapped round for such
  // a count.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(raster::TileKey))
    return std::unexpected(refused("requested size overflowed"));
  const std::uint64_t bytes = count * sizeof(raster::TileKey);
  const auto out_of_memory = [&] {
    return refused(fmt::format("not enough memory for {} bytes", bytes));
  };
  if (!granted(FillRequest::TileList, bytes))
    return std::unexpected(out_of_memory());
  std::vector<raster::TileKey> keys;
  // A count that passes the overflow test can still exceed the vector's max_size(), which reserve
  // reports as length_error rather than bad_alloc.
  try {
    keys.reserve(count);
  } catch (const std::bad_alloc &) {
    return std::unexpected(out_of_memory());
  } catch (const std::length_error &) {
    return std::unexpected(refused("requested size overflowed"));
  }
  return keys;
}

bool region_fully_set(const raster::Surface &mask, const geom::IntRect &rect) {
  if (rect.empty())
    return true;
  for (std::int32_t ty = rect.y0 >> 8; ty <= (rect.y1 - 1) >> 8; ++ty)
    for (std::int32_t tx = rect.x0 >> 8; tx <= (rect.x1 - 1) >> 8; ++tx) {
      const geom::IntRect part = intersect(tile_rect({tx, ty}), rect);
      const MaskTile coverage = mask_tile(mask, {tx, ty});
      // Coverage above 1 counts as full, while NaN fails the negated comparison and makes the
      // answer false.
      for (std::int32_t y = part.y0; y < part.y1; ++y)
        for (std::int32_t x = part.x0; x < part.x1; ++x)
          if (!(coverage.at(x, y) >= 1.0f))
            return false;
    }
  return true;
}

EngineResult<std::vector<std::pair<raster::TileKey, raster::TilePtr>>>
fill_masked_color_tiles(std::span<const raster::TileKey> run, const MaskedFill &fill) {
  std::vector<std::pair<raster::TileKey, raster::TilePtr>> out;
  out.reserve(run.size());
  for (const raster::TileKey &key : run) {
    // The flag only saves work, so relaxed order is enough: the error itself travels in the
    // failing run's return value. Tiles skipped here look like unchanged ones, so a caller must
    // drop all results once any run has failed.
    if (fill.stop.load(std::memory_order_relaxed)) {
      out.emplace_back(key, nullptr);
      continue;
    }
    auto tile = fill_one_tile(fill, key);
    if (!tile) {
      fill.stop.store(true, std::memory_order_relaxed);
      return std::unexpected(std::move(tile.error()));
    }
    out.emplace_back(key, std::move(*tile));
  }
  return out;
}

EngineResult<void> fill_region_with_color(raster::Surface &surface, const geom::IntRect &region,
                                          const std::array<float, 4> &colour,
                                          const raster::Surface *mask) {
  if (region.empty())
    return {};
  std::atomic<bool> stop{false};
  MaskedFill fill{surface, region, mask, {}, colour[3], true, nullptr, nullptr, kLabel, stop};
  // The colour's alpha is passed as 1 because the strength is applied separately, per pixel, in
  // blend_pixel.
  fill.colour = color::rgb_to_pixel_values({surface.format.mode, surface.format.sample, false},
                                           {colour[0], colour[1], colour[2], 1});
  // A 32-bit float mask may hold coverage above 1 or fractions a U8 solid test would miss; such
  // masks always take the per-pixel path.
  if (colour[3] == 1.0f && !surface.format.alpha &&
      (!mask || mask->format.sample != color::SampleFormat::F32)) {
    // The format has no alpha here; with alpha, each pixel would have to keep its own, which one
    // shared tile cannot hold.
    std::vector<std::uint8_t> pixel(surface.format.bytes_per_pixel());
    color::encode_samples(surface.format, fill.colour, pixel);
    auto solid = whole_tile(FillRequest::SolidTile, surface.format, pixel);
    if (!solid)
      return std::unexpected(solid.error());
    fill.solid = std::move(*solid);
  }
  auto keys = overlapping_tiles(region);
  if (!keys)
    return std::unexpected(keys.error());
  // Built only if some overlapped tile is missing, and before the workers start, as they share it.
  if (std::any_of(keys->begin(), keys->end(),
                  [&](const raster::TileKey &key) { return !surface.tiles.contains(key); })) {
    auto blank = whole_tile(FillRequest::TemplateTile, surface.format, surface.default_pixel);
    if (!blank)
      return std::unexpected(blank.error());
    fill.default_tile = std::move(*blank);
  }
  std::vector<raster::TilePtr> results(keys->size());
  std::optional<EngineError> failed;
  std::mutex failure;
  (void)base::parallel_bands(
      0, std::int64_t(keys->size()), kTilesPerRun, [&](std::int64_t begin, std::int64_t end) {
        auto run = fill_masked_color_tiles(
            std::span(*keys).subspan(std::size_t(begin), std::size_t(end - begin)), fill);
        if (!run) {
          // Several runs may fail at about the same time; the first to take the lock decides the
          // message.
          const std::lock_guard lock(failure);
          if (!failed)
            failed = std::move(run.error());
          return;
        }
        for (std::size_t i = 0; i < run->size(); ++i)
          results[std::size_t(begin) + i] = std::move((*run)[i].second);
      });
  if (failed)
    return std::unexpected(std::move(*failed));
  // Entries left null keep the tile the surface already has, or its absence. The map is changed on
  // this thread alone, after the workers stopped looking tiles up in it.
  for (std::size_t i = 0; i < keys->size(); ++i)
    if (results[i])
      surface.tiles[(*keys)[i]] = std::move(results[i]);
  return {};
}

} // namespace engine
