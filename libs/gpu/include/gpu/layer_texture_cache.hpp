#pragma once
// The textures of layer and mask pixels kept between composes. An entry is found by what it
// shows (the layer key and variant, the role, the document rectangle and a fingerprint of the
// surface's tiles there), so an edit that replaces a tile uploads that layer again and nothing
// else. Entries carry the mark of their last use; trimming to a budget removes the entries
// least recently used, never one used at the current mark. Device-free: the cache holds handles
// and hands back the ones it drops for the caller to destroy.

#include "gpu/backend.hpp"

#include "raster/surface.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace gpu {

enum class TextureRole : std::uint8_t { Layer = 0, Mask = 1 };

struct LayerTextureKey {
  std::uint64_t key = 0;
  std::uint8_t variant = 0;
  TextureRole role = TextureRole::Layer;
  geom::IntRect rect;
  std::uint64_t fingerprint = 0;
  friend bool operator==(const LayerTextureKey &, const LayerTextureKey &) = default;
};

// Changes when the surface's format, default pixel or any stored tile within `rect` changes.
[[nodiscard]] std::uint64_t surface_fingerprint(const raster::Surface &surface,
                                                const geom::IntRect &rect);

class LayerTextureCache {
public:
  struct Entry {
    LayerTextureKey key;
    TextureId texture = 0;
    std::uint64_t bytes = 0;
    std::uint64_t last_used = 0;
  };

  [[nodiscard]] std::optional<TextureId> find(const LayerTextureKey &key, std::uint64_t mark);
  void insert(const LayerTextureKey &key, TextureId texture, std::uint64_t bytes,
              std::uint64_t mark);
  // Drops least recently used entries not used at `mark` until the bytes fit `budget`.
  [[nodiscard]] std::vector<TextureId> trim(std::uint64_t budget, std::uint64_t mark);
  [[nodiscard]] std::vector<TextureId> clear();
  [[nodiscard]] std::uint64_t bytes() const noexcept { return bytes_; }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
  std::vector<Entry> entries_;
  std::uint64_t bytes_ = 0;
};

} // namespace gpu
