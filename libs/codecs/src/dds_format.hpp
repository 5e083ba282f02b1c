#pragma once
// The DDS header services: the pixel format of the legacy and the extended header, and the
// BC1 / BC2 / BC3 block decoders.

#include "codecs/codec_error.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <variant>

namespace codecs::detail {

struct DdsChannel {
  bool present = false;
  int shift = 0;
  std::uint32_t max = 0;
};

struct DdsMasked {
  bool luminance = false;
  int bytes_per_pixel = 4;
  std::array<DdsChannel, 4> channels{}; // red or luminance, green, blue, alpha
};

enum class DdsBlocks : std::uint8_t { Dxt1, Dxt3, Dxt5 };

using DdsPixelFormat = std::variant<DdsMasked, DdsBlocks>;
using Rgba8 = std::array<std::uint8_t, 4>;

[[nodiscard]] CodecResult<std::uint32_t> dds_read_u32(std::span<const std::uint8_t> bytes,
                                                      std::size_t at);
[[nodiscard]] CodecResult<DdsPixelFormat>
dds_legacy_pixel_format(std::span<const std::uint8_t> bytes);
[[nodiscard]] CodecResult<DdsPixelFormat>
dds_dx10_pixel_format(std::span<const std::uint8_t> bytes);
std::array<Rgba8, 16> bc1_decode_block(const std::uint8_t *block, bool allow_transparent);
std::array<std::uint8_t, 16> bc2_alpha_block(const std::uint8_t *block);
std::array<std::uint8_t, 16> bc3_alpha_block(const std::uint8_t *block);
CodecError dds_truncated_data_error(std::uint64_t bytes);

} // namespace codecs::detail
