#pragma once
// The manifest mirrors of pixel buffers and channels. A `SurfaceM` holds no pixels: the pixel
// format, the default pixel as hexadecimal text and one `TileRef` per stored 256 x 256 tile,
// naming the tile's bytes by their BLAKE3 hash. The bundle converts surfaces to and from these
// (checking the hex text, the tile coordinates and the hashes there); the records only carry
// the values.

#include "doc/color.hpp"
#include "doc/document_records.hpp"
#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace format {

struct TileRef {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::string hash; // 64 lower-case hex digits
  friend bool operator==(const TileRef &, const TileRef &) = default;
};

struct SurfaceM {
  color::PixelFormat format;
  std::string default_pixel;  // the key "default": the pixel's bytes as hex, high digit first
  std::vector<TileRef> tiles; // ascending tx, then ty, as written
  friend bool operator==(const SurfaceM &, const SurfaceM &) = default;
};

// An alpha or spot channel, or the quick mask. A missing colour reads as opaque red.
struct ChannelM {
  std::string name;
  SurfaceM surface;
  std::optional<std::pair<doc::Color, float>> spot; // ink colour and solidity
  doc::Color color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  float opacity = 0.5f;
  doc::ChannelIndicates indicates = doc::ChannelIndicates::MaskedAreas;
  friend bool operator==(const ChannelM &, const ChannelM &) = default;
};

} // namespace format
