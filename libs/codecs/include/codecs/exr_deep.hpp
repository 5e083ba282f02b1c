#pragma once
// OpenEXR deep data, read by our own chunk reader from the file held in memory: the first deep
// part (deep scan lines or single-level deep tiles, NONE, RLE or ZIPS compression) as every
// sample of every channel in 32-bit float, with a per-pixel index into those samples.
//
// Two passes: the first reads chunk headers and sample-count tables only, so the whole sample
// memory is known and checked against the limits before any sample data is decompressed; the
// second decompresses one chunk at a time into the result.

#include "codecs/exr_read.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace codecs {

struct DeepChannel {
  std::string name; // Latin-1 bytes as UTF-8
  std::vector<float> samples;
  SampleType source_kind = SampleType::F32; // F16 for half channels, F32 otherwise
};

struct DeepImage {
  std::vector<DeepChannel> channels; // in the header's channel order
  // width x height + 1 entries: pixel p (row order of the data window) owns the samples
  // pixel_offsets[p] up to pixel_offsets[p + 1] of every channel.
  std::vector<std::uint64_t> pixel_offsets;
  // The data window's position inside the display window, when it is placed there.
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  bool placed_in_display_window = false;
  std::uint32_t display_width = 1;
  std::uint32_t display_height = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads the first deep part of the file whose headers `headers` holds.
[[nodiscard]] CodecResult<DeepImage> read_exr_deep(const ExrHeaders &headers, bool multipart,
                                                   Bytes bytes, const DecodeLimits &limits);

// Undoes a deep block's compression (an OpenEXR compression code: NONE, RLE or ZIPS) into
// exactly `expected` bytes. Packed bytes as long as the expected size are taken as stored.
// `what` names the block in error texts.
[[nodiscard]] CodecResult<std::vector<std::uint8_t>> decompress_deep_block(std::uint8_t compression,
                                                                           Bytes packed,
                                                                           std::uint64_t expected,
                                                                           std::string_view what);

// Sorts each pixel's samples by depth and composites them front to back.
[[nodiscard]] CodecResult<FlatImage> flatten_exr_deep(const DeepImage &deep);

} // namespace codecs
