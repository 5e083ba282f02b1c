/*
 * Decodes texel bytes into floats, and uploads one tile's block to one or several tile positions
 * of a destination texture. write_tile_block writes a single position directly. For repeated
 * positions it uploads once to a scratch texture, whose format comes from tile_texture_format, and
 * copies from there.
 */
#include "gpu/tile_block_write.hpp"

#include "raster/tile.hpp"

#include <algorithm>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gpu {
namespace {

constexpr std::int32_t kSide = raster::tile_size;
constexpr std::size_t kTexels = raster::kTilePixels;

// Decodes an IEEE half float. 0x3C00 has exponent 15 and mantissa 0, so 1024 is scaled by 2^-10 to
// give 1.0.
float from_half(std::uint16_t h) noexcept {
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  const int exponent = (h >> 10) & 0x1f;
  const int mantissa = h & 0x3ff;
  // Zero and subnormals have no implicit leading bit, hence the fixed scale of 2^-24. Negative
  // zero keeps its sign.
  if (exponent == 0)
    return sign * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31)
    return mantissa ? std::numeric_limits<float>::quiet_NaN()
                    : sign * std::numeric_limits<float>::infinity();
  return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Gives the tile's first texel relative to the destination's origin. The product is formed in 64
// bits and clamped, so distant tiles do not wrap round to a plausible position.
std::int32_t tile_texel(std::int32_t tile, std::int32_t origin) {
  const std::int64_t at = std::int64_t{tile} * kSide - origin;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      at, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::vector<float> texel_samples(TextureFormat format, std::span<const std::uint8_t> texels) {
  // Bytes per channel sample, not per texel: one Rgba8 texel yields four floats. Leftover bytes
  // too few for a sample are ignored by the division below.
  const std::uint32_t width = format == TextureFormat::Rgba8 || format == TextureFormat::R8 ? 1
                              : format == TextureFormat::Rgba16F || format == TextureFormat::R16F
                                  ? 2
                                  : 4;
  std::vector<float> samples(texels.size() / width);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint8_t *at = texels.data() + i * width;
    if (width == 1) {
      samples[i] = static_cast<float>(at[0]) / 255.0f;
    } else if (width == 2) {
      // Halves are assembled low byte first on any host, while the 32-bit path below takes the
      // host's byte order. Its memcpy also allows unaligned input.
      samples[i] = from_half(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
    } else {
      std::uint32_t bits = 0;
      std::memcpy(&bits, at, 4);
      samples[i] = std::bit_cast<float>(bits);
    }
  }
  return samples;
}

// Stored and display variants with the same channel layout share a texture format. A value that
// matches no case becomes R32F.
TextureFormat tile_texture_format(TileTexelFormat format) noexcept {
  switch (format) {
  case TileTexelFormat::StoredRgba8:
  case TileTexelFormat::DisplayRgba8:
    return TextureFormat::Rgba8;
  case TileTexelFormat::DisplayRgba16F:
    return TextureFormat::Rgba16F;
  case TileTexelFormat::StoredR8:
    return TextureFormat::R8;
  case TileTexelFormat::FirstR16F:
    return TextureFormat::R16F;
  case TileTexelFormat::FirstR32F:
    return TextureFormat::R32F;
  case TileTexelFormat::DisplayRgba32F:
    return TextureFormat::Rgba32F;
  }
  return TextureFormat::R32F;
}

// Returns the bytes uploaded, so a block placed at twelve positions still counts once. Zero means
// that nothing was written: no positions, a block of the wrong size for the format, or no scratch
// texture.
std::uint64_t write_tile_block(Backend &backend, const TileDestination &destination,
                               std::span<const std::pair<std::int32_t, std::int32_t>> positions,
                               std::span<const std::uint8_t> block) {
  if (positions.empty() || block.size() != block_bytes(destination.format))
    return 0;
  const geom::IntRect whole{0, 0, kSide, kSide};
  // A copy_only destination takes the scratch route even for one position, so it is never the
  // target of write_texels.
  if (positions.size() == 1 && !destination.copy_only) {
    const std::int32_t x = tile_texel(positions[0].first, destination.origin_x);
    const std::int32_t y = tile_texel(positions[0].second, destination.origin_y);
    backend.write_texels(destination.texture, {x, y, x + kSide, y + kSide}, block);
    return block.size();
  }
  auto scratch = backend.create_texture("vm_tile_scratch", kSide, kSide,
                                        tile_texture_format(destination.format));
  if (!scratch)
    return 0;
  // The upload has to come before the copies, which all read this scratch texture.
  backend.write_texels(*scratch, whole, block);
  for (const auto &[column, row] : positions)
    backend.copy_texture(*scratch, whole, destination.texture,
                         tile_texel(column, destination.origin_x),
                         tile_texel(row, destination.origin_y));
  // Recorded copies keep the scratch texture's storage until they have run.
  backend.destroy_texture(*scratch);
  return block.size();
}

} // namespace gpu
