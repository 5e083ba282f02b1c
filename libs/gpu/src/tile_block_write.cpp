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

float from_half(std::uint16_t h) noexcept {
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  const int exponent = (h >> 10) & 0x1f;
  const int mantissa = h & 0x3ff;
  if (exponent == 0)
    return sign * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31)
    return mantissa ? std::numeric_limits<float>::quiet_NaN()
                    : sign * std::numeric_limits<float>::infinity();
  return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

std::size_t components(TileTexelFormat format) noexcept {
  switch (format) {
  case TileTexelFormat::StoredRgba8:
  case TileTexelFormat::DisplayRgba8:
  case TileTexelFormat::DisplayRgba16F:
  case TileTexelFormat::DisplayRgba32F:
    return 4;
  case TileTexelFormat::StoredR8:
  case TileTexelFormat::FirstR16F:
  case TileTexelFormat::FirstR32F:
    return 1;
  }
  return 1;
}

// The back end takes float samples, so the block's bytes are read back into them.
std::vector<float> block_samples(TileTexelFormat format, std::span<const std::uint8_t> block) {
  std::vector<float> samples(kTexels * components(format));
  const TextureFormat texture = tile_texture_format(format);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (texture == TextureFormat::Rgba8 || texture == TextureFormat::R8) {
      samples[i] = static_cast<float>(block[i]) / 255.0f;
    } else if (texture == TextureFormat::R32F || texture == TextureFormat::Rgba32F) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, block.data() + 4 * i, 4);
      samples[i] = std::bit_cast<float>(std::uint32_t{bits});
    } else {
      samples[i] = from_half(static_cast<std::uint16_t>(block[2 * i] | (block[2 * i + 1] << 8)));
    }
  }
  return samples;
}

std::int32_t tile_texel(std::int32_t tile, std::int32_t origin) {
  const std::int64_t at = std::int64_t{tile} * kSide - origin;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      at, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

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

std::uint64_t write_tile_block(Backend &backend, const TileDestination &destination,
                               std::span<const std::pair<std::int32_t, std::int32_t>> positions,
                               std::span<const std::uint8_t> block) {
  if (positions.empty() || block.size() != block_bytes(destination.format))
    return 0;
  const std::vector<float> samples = block_samples(destination.format, block);
  const geom::IntRect whole{0, 0, kSide, kSide};
  if (positions.size() == 1 && !destination.copy_only) {
    const std::int32_t x = tile_texel(positions[0].first, destination.origin_x);
    const std::int32_t y = tile_texel(positions[0].second, destination.origin_y);
    backend.write_texture(destination.texture, {x, y, x + kSide, y + kSide}, samples);
    return block.size();
  }
  auto scratch = backend.create_texture("vm_tile_scratch", kSide, kSide,
                                        tile_texture_format(destination.format));
  if (!scratch)
    return 0;
  backend.write_texture(*scratch, whole, samples);
  for (const auto &[column, row] : positions)
    backend.copy_texture(*scratch, whole, destination.texture,
                         tile_texel(column, destination.origin_x),
                         tile_texel(row, destination.origin_y));
  // Recorded copies keep the scratch texture's storage until they have run.
  backend.destroy_texture(*scratch);
  return block.size();
}

} // namespace gpu
