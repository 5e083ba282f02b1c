#pragma once
// The textures of layer pixels and masks kept between composes, one per layer source and GPU
// tile. An entry mirrors a rectangle of its source surface and remembers which shared 256 x 256
// tile it last uploaded at each position, so a later use uploads only the tiles an edit replaced
// (tiles are copy-on-write: an unchanged tile is the same object). A source that moved or grew
// keeps its overlap by one texture copy; a new source whose tiles another entry of the same
// rectangle already shows (a duplicated layer) is copied from that texture on the device.
//
// Calling contract: the compositor's thread. Entries are stamped with the compose counter and
// the pass stamp of their last use; trimming to a budget removes the least recently stamped
// entries, never one stamped with the current pass (the GPU tile being rendered). The tile
// records hold counted references, so a recorded identity never meets a recycled address.

#include "gpu/backend.hpp"
#include "gpu/tile_texels.hpp"

#include "raster/surface.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace gpu {

// The source kind of a mask; every other kind names a colour source of the layer (0 its
// pixels, 2 the stroke the planner rendered apart).
inline constexpr std::uint8_t kMaskSource = 1;

// Layer ids are unique within a document only: the document id keeps two open documents from
// taking over each other's textures.
struct LayerTextureKey {
  std::uint64_t document = 0;
  std::uint64_t layer = 0;
  std::uint8_t source = 0;
  std::int32_t tile_x = 0; // the GPU tile's column and row
  std::int32_t tile_y = 0;
  friend auto operator<=>(const LayerTextureKey &, const LayerTextureKey &) = default;
};

// How a source is stored on the device: the tile encoder's layouts under the uploader's names.
using UploadFormat = TileTexelFormat;

// Masks: r8 for 8-bit grey without alpha, r32f for floats, r16f otherwise. Colour: the stored
// bytes for 8-bit RGBA, display RGBA in 8 bits for other 8-bit sources, full floats otherwise.
[[nodiscard]] UploadFormat upload_format(std::uint8_t source,
                                         const color::PixelFormat &format) noexcept;

struct LayerTexture {
  std::vector<float> default_pixel;
  TextureId texture = 0;
  UploadedTiles tiles;
  geom::IntRect rect; // texel (0, 0) shows document pixel (x0, y0)
  std::uint64_t document = 0;
  std::uint64_t last_compose = 0;
  std::uint64_t last_pass = 0;
  const void *cmyk = nullptr; // the CMYK transform a CMYK source was converted with
  color::PixelFormat format;
  // The default pixel's texel is not all zero bytes, so tiles the surface does not store must
  // be written (a fresh texture is zero).
  bool default_nonzero = false;
  // Once a copy has read or written the texture, single tiles go through a scratch texture too.
  bool encoder_copied = false;
  UploadFormat upload = UploadFormat::StoredRgba8;

  [[nodiscard]] std::uint64_t bytes() const noexcept;
};

struct LayerTextureRef {
  LayerTextureKey key;
  geom::IntRect rect;
  TextureId texture = 0;
};

// The compositor's state at a request: whose document, which compose and pass, which CMYK
// transform.
struct TextureStamp {
  std::uint64_t document = 0;
  std::uint64_t compose = 0;
  std::uint64_t pass = 0;
  const void *cmyk = nullptr;
};

struct UploadCounters {
  std::uint64_t tiles_uploaded = 0;
  std::uint64_t bytes_uploaded = 0;
  std::uint64_t tiles_copied = 0; // from another entry's texture
  std::uint64_t since_submit = 0; // bytes written through the queue
};

struct TrimOutcome {
  std::uint64_t evicted = 0;
  std::uint64_t bytes_freed = 0;
};

class LayerTextureCache {
public:
  // The texture of `surface` over `rect` (aligned to the 256 grid) brought up to date; none for
  // an empty rectangle; an error when the device gives no texture.
  [[nodiscard]] std::expected<std::optional<LayerTextureRef>, GpuError>
  layer_texture(Backend &backend, const LayerTextureKey &key, const raster::Surface &surface,
                const geom::IntRect &rect, const TextureStamp &stamp, UploadCounters &counters);
  // Least recently stamped first, never one stamped with `pass`, until within `budget`.
  TrimOutcome trim(Backend &backend, std::uint64_t budget, std::uint64_t pass);
  // After a compose of `document`: its entries this compose did not use whose layer is gone.
  void purge(Backend &backend, std::uint64_t document, std::uint64_t compose,
             const std::set<std::uint64_t> &layers);
  void forget(Backend &backend, std::uint64_t document);
  void clear(Backend &backend);

  [[nodiscard]] const LayerTexture *find(const LayerTextureKey &key) const;
  [[nodiscard]] std::uint64_t bytes() const noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
  [[nodiscard]] std::optional<LayerTextureKey> donor_for(const LayerTextureKey &key,
                                                         const LayerTexture &wanted,
                                                         const raster::Surface &surface,
                                                         std::uint64_t &shared) const;
  void drop(Backend &backend, std::map<LayerTextureKey, LayerTexture>::iterator at);

  std::map<LayerTextureKey, LayerTexture> entries_;
};

} // namespace gpu
