#pragma once
// PNG files: the reader behind the decode dispatch and the two writers (truecolour / grey with
// the image's metadata, and 8-bit palette images). Bytes in, bytes out.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <array>
#include <atomic>
#include <vector>

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_png(Bytes bytes, const DecodeLimits &limits);

// Adds the text chunks (tEXt, zTXt, iTXt) of the PNG bytes to the metadata; the XMP keyword
// gives the XMP packet. Compressed text is inflated within max_alloc bytes.
[[nodiscard]] CodecResult<void> read_png_text(Bytes consumed, std::uint64_t max_alloc,
                                              ImageMetadata &metadata);

[[nodiscard]] CodecResult<ByteBlock> write_png(const FlatImage &image, SampleType type,
                                               ChannelLayout layout, const SaveOptions &options);

struct PngResolution {
  bool present = false;
  float x = 0;
  float y = 0;
};

[[nodiscard]] CodecResult<ByteBlock>
write_png_indexed(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> indices,
                  std::span<const std::array<std::uint8_t, 3>> palette, bool has_transparency,
                  std::uint8_t transparent_index, PngResolution resolution, std::uint8_t stereo);

// One band of the parallel compression: image rows [first, end).
struct PngBand {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
};

struct PngBandResult {
  std::vector<std::uint8_t> deflated;
  std::size_t index = 0;
  std::uint32_t adler = 1;
  std::uint64_t filtered_length = 0;
};

// The worker body of the parallel compression: takes bands from the shared counter until none
// is left; an empty list means the worker gave up.
std::vector<PngBandResult> compress_png_bands(std::atomic<std::size_t> &counter,
                                              std::span<const PngBand> bands,
                                              std::span<const std::uint8_t> samples,
                                              std::size_t row_bytes, std::size_t bytes_per_pixel,
                                              int level, std::uint32_t height);

} // namespace codecs
