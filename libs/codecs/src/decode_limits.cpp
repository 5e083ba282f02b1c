#include "codecs/decode_limits.hpp"

#include <fmt/format.h>
#include <limits>

namespace codecs {

CodecResult<std::uint64_t> check_decode_limits(const DecodeLimits &limits, std::uint32_t width,
                                               std::uint32_t height,
                                               std::uint64_t bytes_per_pixel) {
  if (width == 0 || height == 0)
    return fail(CodecError::invalid(fmt::format("zero-sized image {}x{}", width, height)));
  if (width > limits.max_width || height > limits.max_height)
    return fail(CodecError::limit(fmt::format("dimensions {}x{} exceed max {}x{}", width, height,
                                              limits.max_width, limits.max_height)));
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > limits.max_pixels)
    return fail(
        CodecError::limit(fmt::format("{} pixels exceed max {}", pixels, limits.max_pixels)));
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(pixels, bytes_per_pixel, &bytes))
    bytes = std::numeric_limits<std::uint64_t>::max();
  if (bytes > limits.max_alloc)
    return fail(
        CodecError::limit(fmt::format("{} bytes exceed max_alloc {}", bytes, limits.max_alloc)));
  return bytes;
}

CodecResult<std::uint64_t> check_decode_limits_for(const DecodeLimits &limits, std::uint32_t width,
                                                   std::uint32_t height, ChannelLayout layout,
                                                   SampleType sample) {
  return check_decode_limits(limits, width, height,
                             std::uint64_t(channel_count(layout)) * bytes_per_sample(sample));
}

CodecResult<std::uint64_t> checked_sample_count(std::uint32_t width, std::uint32_t height,
                                                std::uint64_t channels) {
  std::uint64_t n = 0;
  if (__builtin_mul_overflow(std::uint64_t{width} * height, channels, &n))
    return fail(CodecError::limit(
        fmt::format("{}x{}x{} samples do not fit in memory", width, height, channels)));
  return n;
}

} // namespace codecs
