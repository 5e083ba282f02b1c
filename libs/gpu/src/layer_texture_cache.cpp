/*
 * Keeps one GPU texture per layer key, holding the part of a surface inside a rectangle, and
 * reuses as many texels as it can when that rectangle or the surface changes. layer_texture
 * refreshes a matching entry in place; otherwise it makes a new texture and fills it from the old
 * one, from another entry with equal tiles, or from the surface. Each entry's `tiles` records
 * which tile objects its texels came from, and the refresh compares against that record. The
 * stamps set by the refresh later tell trim and purge which entries are still in use.
 */
#include "gpu/layer_texture_cache.hpp"

#include "budget_trim.hpp"
#include "gpu/rect_ops.hpp"
#include "gpu/tile_block_write.hpp"
#include "layer_tile_upload.hpp"

#include "raster/surface.hpp"

#include <algorithm>
#include <bit>
#include <ranges>

namespace gpu {
namespace {

// Compares bit patterns, so a NaN equals itself and cannot force a rebuild on every call, while
// 0.0 and -0.0 count as different.
bool same_floats(const std::vector<float> &a, const std::vector<float> &b) {
  return std::ranges::equal(a, b, [](float x, float y) {
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
  });
}

// Whether an entry's texels can stand for the wanted source: same layout, conversion and
// default pixel.
bool same_source(const LayerTexture &a, const LayerTexture &b) {
  return a.upload == b.upload && a.format == b.format && a.cmyk == b.cmyk &&
         same_floats(a.default_pixel, b.default_pixel);
}

LayerTexture describe(const LayerTextureKey &key, const raster::Surface &surface,
                      const geom::IntRect &rect, const TextureStamp &stamp) {
  LayerTexture t;
  t.upload = upload_format(key.source, surface.format);
  t.format = surface.format;
  // Left null outside CMYK, so a changed conversion does not invalidate textures that never use
  // it.
  t.cmyk = surface.format.mode == color::ColorMode::Cmyk ? stamp.cmyk : nullptr;
  t.default_pixel = raster::default_pixel_f32(surface);
  t.rect = rect;
  // Judged on the encoded texel rather than the samples: a zero pixel without alpha is opaque,
  // and a zero CMYK pixel is white, neither of which a zero texel shows.
  t.default_nonzero =
      std::ranges::any_of(default_texel(surface, t.upload), [](std::uint8_t b) { return b != 0; });
  return t;
}

LayerTextureRef ref_of(const LayerTextureKey &key, const LayerTexture &entry) {
  return {key, entry.rect, entry.texture};
}

} // namespace

UploadFormat upload_format(std::uint8_t source, const color::PixelFormat &format) noexcept {
  using color::SampleFormat;
  // Masks take one of three formats: 8-bit gray without alpha goes to MaskR8, 32-bit float samples
  // to MaskFloat, and the rest, such as 8-bit gray with alpha, to MaskHalf.
  if (source == kMaskSource) {
    if (format.mode == color::ColorMode::Grayscale && !format.alpha &&
        format.sample == SampleFormat::U8)
      return UploadFormat::MaskR8;
    return format.sample == SampleFormat::F32 ? UploadFormat::MaskFloat : UploadFormat::MaskHalf;
  }
  if (format.mode == color::ColorMode::Rgb && format.alpha && format.sample == SampleFormat::U8)
    return UploadFormat::Rgba8Copy;
  // Deep colour stays in full floats: half precision moves values near a Threshold or Posterize
  // step across it, and clips HDR values above 65504.
  return format.sample == SampleFormat::U8 ? UploadFormat::Rgba8Convert : UploadFormat::RgbaFloat;
}

// Counts the whole rectangle, stored tiles or not: 1000 by 500 at 4 bytes a texel is 2,000,000.
// The cast widens the product to 64 bits.
std::uint64_t LayerTexture::bytes() const noexcept {
  return static_cast<std::uint64_t>(area(rect)) * bytes_per_texel(tile_texture_format(upload));
}

std::expected<std::optional<LayerTextureRef>, GpuError>
LayerTextureCache::layer_texture(Backend &backend, const LayerTextureKey &key,
                                 const raster::Surface &surface, const geom::IntRect &rect,
                                 const TextureStamp &stamp, UploadCounters &counters) {
  if (rect.empty())
    return std::nullopt;
  // Has no texture yet; it serves as the pattern to compare with cached entries and becomes the
  // new entry if none fits.
  LayerTexture wanted = describe(key, surface, rect, stamp);
  const auto found = entries_.find(key);
  // A changed rectangle, format, conversion or default pixel needs a new texture; changed tiles
  // alone do not.
  if (found != entries_.end() && found->second.rect == rect && same_source(found->second, wanted)) {
    refresh_layer_texture(backend, found->second, surface, stamp, counters);
    return ref_of(key, found->second);
  }
  const auto w = static_cast<std::int32_t>(rect.width());
  const auto h = static_cast<std::int32_t>(rect.height());
  auto texture =
      backend.create_texture("vm_compose_layer", w, h, tile_texture_format(wanted.upload));
  // Returning here leaves the old entry untouched, as it is dropped only after the new texture
  // exists.
  if (!texture)
    return std::unexpected(texture.error());
  wanted.texture = *texture;
  // Fresh storage is not promised to be zero on every API; the fill relies on it.
  backend.clear_texture(wanted.texture, {0, 0, w, h});
  // Stays empty when there is no old entry or its source differs, which opens the way to a donor
  // below.
  geom::IntRect kept;
  if (found != entries_.end()) {
    const LayerTexture &old = found->second;
    if (same_source(old, wanted))
      kept = intersect(old.rect, rect);
    if (!kept.empty()) {
      // Work of its own, handed to the device at once: the old texture is dropped below.
      {
        const LabelScope label(backend, "vm_compose_keep");
        backend.copy_texture(old.texture, offset(kept, -old.rect.x0, -old.rect.y0), wanted.texture,
                             kept.x0 - rect.x0, kept.y0 - rect.y0);
      }
      backend.submit();
      for (const auto &[position, tile] : old.tiles) {
        // Only tiles wholly inside the kept area are recorded as present. With columns 0 to 1024
        // kept from 300 on, tile 1 (256 to 512) is cut and left out, while tiles 2 and 3 are
        // carried over.
        const geom::IntRect square = tile_square(position);
        if (intersect(square, kept) == square)
          wanted.tiles.emplace(position, tile);
      }
    }
    // Dropped before the donor search, so an entry can't be its own donor.
    drop(backend, found);
  }
  std::uint64_t shared = 0;
  if (const auto donor = kept.empty() ? donor_for(key, wanted, surface, shared) : std::nullopt) {
    LayerTexture &from = entries_.at(*donor);
    // Both ends of the copy are flagged, and upload_tile_block hands the flag to the tile writer
    // with later writes.
    from.encoder_copied = true;
    backend.copy_texture(from.texture, {0, 0, w, h}, wanted.texture, 0, 0);
    // Takes over the donor's record whole, including tiles that differ from this surface; the
    // refresh below finds those and uploads or clears them.
    wanted.tiles = from.tiles;
    wanted.encoder_copied = true;
    counters.tiles_copied += shared;
  } else {
    fill_layer_texture(backend, wanted, surface, kept, counters);
  }
  LayerTexture &entry = entries_.insert_or_assign(key, std::move(wanted)).first->second;
  // After a fill this mainly sets the stamps, but tiles carried over from the old texture or a
  // donor are checked against the surface only here.
  refresh_layer_texture(backend, entry, surface, stamp, counters);
  return ref_of(key, entry);
}

std::optional<LayerTextureKey> LayerTextureCache::donor_for(const LayerTextureKey &key,
                                                            const LayerTexture &wanted,
                                                            const raster::Surface &surface,
                                                            std::uint64_t &shared) const {
  std::optional<LayerTextureKey> best;
  shared = 0;
  for (const auto &[other, entry] : entries_) {
    if (other.source != key.source || entry.rect != wanted.rect || !same_source(entry, wanted))
      continue;
    // The strict comparison means a donor must share at least one tile, and on a tie the first key
    // in map order wins.
    const std::uint64_t count = count_unchanged_tiles(surface, wanted.rect, entry.tiles);
    if (count > shared) {
      shared = count;
      best = other;
    }
  }
  return best;
}

// Evicts the entries unused for longest until the total fits the budget. Entries stamped with the
// current pass are not candidates, so the cache can stay above budget when they alone exceed it.
TrimOutcome LayerTextureCache::trim(Backend &backend, std::uint64_t budget, std::uint64_t pass) {
  const std::uint64_t total = bytes();
  if (total <= budget)
    return {};
  using Slot = std::map<LayerTextureKey, LayerTexture>::iterator;
  std::vector<Slot> candidates;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.last_pass != pass)
      candidates.push_back(it);
  // Equal passes keep their map order. Dropping one entry leaves the other iterators valid, since
  // erasing from a std::map affects only the erased one.
  std::ranges::stable_sort(candidates, {}, [](const Slot &it) { return it->second.last_pass; });
  const auto [evicted, freed] =
      drop_until_within(candidates, total, budget, [&](const Slot &it) { drop(backend, it); });
  return {evicted, freed};
}

// An entry goes only if it belongs to this document, was not used in this compose and its layer is
// not in `layers`.
void LayerTextureCache::purge(Backend &backend, std::uint64_t document, std::uint64_t compose,
                              const std::set<std::uint64_t> &layers) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Taken before the drop, which invalidates `it`.
    const auto next = std::next(it);
    if (it->second.document == document && it->second.last_compose != compose &&
        !layers.contains(it->first.layer))
      drop(backend, it);
    it = next;
  }
}

void LayerTextureCache::forget(Backend &backend, std::uint64_t document) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    if (it->second.document == document)
      drop(backend, it);
    it = next;
  }
}

void LayerTextureCache::clear(Backend &backend) {
  for (auto &[_, entry] : entries_)
    backend.destroy_texture(entry.texture);
  entries_.clear();
}

// Does not update the stamps, so looking an entry up does not protect it from trim. The pointer
// holds until the entry is erased.
const LayerTexture *LayerTextureCache::find(const LayerTextureKey &key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

std::uint64_t LayerTextureCache::bytes() const noexcept {
  std::uint64_t total = 0;
  for (const auto &[_, entry] : entries_)
    total += entry.bytes();
  return total;
}

// The texture is destroyed first because erasing the entry loses its handle.
void LayerTextureCache::drop(Backend &backend,
                             std::map<LayerTextureKey, LayerTexture>::iterator at) {
  backend.destroy_texture(at->second.texture);
  entries_.erase(at);
}

} // namespace gpu
