#include "gpu/layer_texture_cache.hpp"

#include "gpu/rect_ops.hpp"

#include <algorithm>
#include <cstring>

namespace gpu {
namespace {

constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ull;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept {
  h ^= v + kMix + (h << 6) + (h >> 2);
  return h * kMix;
}

} // namespace

std::uint64_t surface_fingerprint(const raster::Surface &surface, const geom::IntRect &rect) {
  std::uint64_t h = mix(0, static_cast<std::uint64_t>(surface.format.mode));
  h = mix(h, static_cast<std::uint64_t>(surface.format.sample));
  h = mix(h, surface.format.alpha ? 1 : 0);
  for (std::uint8_t byte : surface.default_pixel)
    h = mix(h, byte);
  for (const auto &[key, tile] : surface.tiles) {
    const geom::IntRect cell{key.tx * 256, key.ty * 256, key.tx * 256 + 256, key.ty * 256 + 256};
    if (intersect(cell, rect).empty())
      continue;
    h = mix(h, static_cast<std::uint32_t>(key.tx));
    h = mix(h, static_cast<std::uint32_t>(key.ty));
    h = mix(h, reinterpret_cast<std::uintptr_t>(tile.get()));
  }
  return h;
}

std::optional<TextureId> LayerTextureCache::find(const LayerTextureKey &key, std::uint64_t mark) {
  for (Entry &entry : entries_)
    if (entry.key == key) {
      entry.last_used = mark;
      return entry.texture;
    }
  return std::nullopt;
}

void LayerTextureCache::insert(const LayerTextureKey &key, TextureId texture, std::uint64_t bytes,
                               std::uint64_t mark) {
  entries_.push_back({key, texture, bytes, mark});
  bytes_ += bytes;
}

std::vector<TextureId> LayerTextureCache::trim(std::uint64_t budget, std::uint64_t mark) {
  std::vector<TextureId> dropped;
  if (bytes_ <= budget)
    return dropped;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].last_used != mark)
      order.push_back(i);
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return entries_[i].last_used; });
  std::vector<bool> gone(entries_.size(), false);
  for (std::size_t i : order) {
    if (bytes_ <= budget)
      break;
    gone[i] = true;
    bytes_ -= entries_[i].bytes;
    dropped.push_back(entries_[i].texture);
  }
  std::size_t k = 0;
  std::erase_if(entries_, [&](const Entry &) { return gone[k++]; });
  return dropped;
}

std::vector<TextureId> LayerTextureCache::clear() {
  std::vector<TextureId> dropped;
  for (const Entry &entry : entries_)
    dropped.push_back(entry.texture);
  entries_.clear();
  bytes_ = 0;
  return dropped;
}

} // namespace gpu
