#pragma once
// OpenEXR reading: the part list, one part (or named channels of it) as a flat image, and the
// plain open that picks the part with the richest layer. The whole file is borrowed as bytes;
// headers are parsed and checked against the limits (each part, and all parts together, at
// 4 bytes per channel and pixel) before any pixel is decompressed. Errors name OpenExr.
//
// Channels group into layers by the text before their last '.'; a one-letter suffix R, G, B, A
// or Y fills that slot of the layer (the first claimant wins). A layer gives Rgba, Rgb, GrayA or
// Gray; the richest layer wins, and among equals the smallest prefix.

#include "codecs/decode.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codecs {

struct ExrChannelInfo {
  std::string name; // Latin-1 bytes as UTF-8
  SampleType sample = SampleType::F32;
  bool subsampled = false;
  friend bool operator==(const ExrChannelInfo &, const ExrChannelInfo &) = default;
};

struct ExrPartInfo {
  std::vector<ExrChannelInfo> channels;
  std::optional<std::string> name;
  std::optional<std::string> view;
  std::uint32_t index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool deep = false;
  bool tiled = false;
};

struct ExrHeaders {
  std::vector<ExrPartInfo> parts;
  bool deep = false;
};

// One part's pixels: per channel (in channel-list order) its samples as floats, or none when
// the channel is subsampled and was not read.
struct ExrPartPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<ExrChannelInfo> channels;
  std::vector<std::vector<float>> samples;
};

[[nodiscard]] CodecResult<ExrHeaders> read_exr_headers(Bytes bytes, const DecodeLimits &limits);
[[nodiscard]] CodecResult<std::vector<ExrPartInfo>> exr_layer_list(Bytes bytes,
                                                                   const DecodeLimits &limits);
[[nodiscard]] unsigned exr_part_score(const ExrPartInfo &part);
[[nodiscard]] std::size_t pick_exr_part(const ExrHeaders &headers);
[[nodiscard]] std::string exr_channel_short_name(std::string_view channel);

[[nodiscard]] CodecResult<ExrPartPixels> read_exr_part_pixels(Bytes bytes, std::size_t part);
[[nodiscard]] CodecResult<FlatImage> exr_part_to_image(const ExrPartPixels &pixels);
[[nodiscard]] CodecResult<FlatImage> decode_exr_part(Bytes bytes, std::size_t part,
                                                     const DecodeLimits &limits);
[[nodiscard]] CodecResult<FlatImage> read_exr_layers(Bytes bytes, std::size_t part,
                                                     const std::vector<std::string> &names,
                                                     const DecodeLimits &limits);

// The flat decode dispatcher's OpenEXR branch: deep files are composited, others open one part.
[[nodiscard]] CodecResult<FlatImage> decode_exr(Bytes bytes, const DecodeLimits &limits);

} // namespace codecs

namespace codecs {

// The deep samples of the first deep part: every channel's samples as floats, pixel by pixel
// in row order of the data window; pixel p's samples run from offsets[p] to offsets[p + 1].
struct ExrDeepPart {
  struct Channel {
    std::string name;
    std::vector<float> samples;
  };
  std::vector<Channel> channels;
  std::vector<std::uint64_t> offsets;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Set when the data window sits inside a display window of at most 32768 x 32768.
  bool placed = false;
  std::uint32_t display_width = 1;
  std::uint32_t display_height = 1;
  std::uint32_t x_offset = 0;
  std::uint32_t y_offset = 0;
};

[[nodiscard]] CodecResult<ExrDeepPart> read_exr_deep_part(const ExrHeaders &headers, Bytes bytes,
                                                          const DecodeLimits &limits);
// Sorts each pixel's samples by depth and composites them front to back.
[[nodiscard]] CodecResult<FlatImage> flatten_exr_deep(const ExrDeepPart &deep);

} // namespace codecs
