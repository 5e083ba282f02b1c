#pragma once
// Decoding flat image files held in memory. The caller passes the whole file and its limits;
// the result is an upright `FlatImage` (orientation 1 in its EXIF and XMP unless the limits ask
// to keep the stored orientation) or a `CodecError`. Every reader checks width, height, pixel
// count and buffer bytes against the limits before it allocates its pixel buffer. Nothing
// outlives a call; the bytes are only borrowed.

#include "codecs/codec_error.hpp"
#include "codecs/flat_image.hpp"

#include <cstdint>
#include <span>

namespace codecs {

using Bytes = std::span<const std::uint8_t>;

struct DecodeLimits {
  std::uint64_t max_pixels = 1ull << 30;
  std::uint64_t max_alloc = 8ull << 30;
  std::uint32_t max_width = 262144;
  std::uint32_t max_height = 262144;
  bool keep_orientation = false;
};

// The pixel buffer's byte count (width x height x bytes per pixel) or the limit that it breaks.
[[nodiscard]] CodecResult<std::uint64_t> check_decode_limits(const DecodeLimits &limits,
                                                             std::uint32_t width,
                                                             std::uint32_t height,
                                                             std::uint64_t bytes_per_pixel);
[[nodiscard]] CodecResult<std::uint64_t>
checked_sample_count(std::uint32_t width, std::uint32_t height, std::uint64_t channels);

[[nodiscard]] CodecResult<FlatImage> decode_image(Bytes bytes, ImageFormat format,
                                                  const DecodeLimits &limits);
[[nodiscard]] CodecResult<FlatImage> decode_detected(Bytes bytes, const DecodeLimits &limits);

// Checks the image against the limits (turned sizes included) and turns it upright.
[[nodiscard]] CodecResult<FlatImage>
finish_decoded_image(FlatImage image, std::uint16_t orientation, const DecodeLimits &limits);
// Turns or mirrors the pixels by an EXIF orientation (2-8; other values change nothing) and
// resets the orientation recorded in the metadata to 1.
[[nodiscard]] CodecResult<FlatImage> apply_orientation(FlatImage image, std::uint16_t orientation);

} // namespace codecs
