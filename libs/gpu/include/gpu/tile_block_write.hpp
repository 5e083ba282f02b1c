#pragma once
// Writing one encoded 256 x 256 texel block into a layer or mask texture at one or more tile
// positions. A single position of an ordinary texture is one direct write; several positions
// (tiles sharing one block, such as those a surface does not store) or a copy-only texture go
// through one scratch texture that is written once and copied to every position.

#include "gpu/backend.hpp"
#include "gpu/tile_texels.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace gpu {

// The texture format a block of `format` is written into.
[[nodiscard]] TextureFormat tile_texture_format(TileTexelFormat format) noexcept;

// The float samples of texels in a texture format's own layout (as Backend::write_texels takes
// them).
[[nodiscard]] std::vector<float> texel_samples(TextureFormat format,
                                               std::span<const std::uint8_t> texels);

// A layer or mask texture and the document pixel its texel (0, 0) shows.
struct TileDestination {
  TextureId texture = 0;
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  TileTexelFormat format = TileTexelFormat::StoredRgba8;
  bool copy_only = false;
};

// Writes `block` at every (column, row) of `positions`; the tile lands at texel
// (256 column - origin x, 256 row - origin y). Answers the bytes written through the queue: the
// block's length once however many positions receive it, 0 when nothing was written (no
// positions, a block of the wrong length for its format, or no scratch texture).
[[nodiscard]] std::uint64_t
write_tile_block(Backend &backend, const TileDestination &destination,
                 std::span<const std::pair<std::int32_t, std::int32_t>> positions,
                 std::span<const std::uint8_t> block);

} // namespace gpu
