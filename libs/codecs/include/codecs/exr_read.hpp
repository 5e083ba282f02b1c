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

// What the deep reader needs of a part's header beyond its listing.
struct ExrPartLayout {
  enum class Stored : std::uint8_t { Uint, Half, Float };
  std::uint8_t compression = 0; // the file's compression code
  std::int32_t data_x = 0;
  std::int32_t data_y = 0;
  std::int64_t data_width = 0; // max - min + 1, unclamped (0 or less when empty)
  std::int64_t data_height = 0;
  std::int32_t display_x = 0;
  std::int32_t display_y = 0;
  std::int64_t display_width = 0;
  std::int64_t display_height = 0;
  std::vector<Stored> channel_types; // in channel-list order
  std::uint32_t tile_width = 0;      // tiled parts only
  std::uint32_t tile_height = 0;
  std::uint8_t level_mode = 0; // 0 single level, 1 mip-map, 2 rip-map
  std::uint64_t chunk_count = 0;
};

struct ExrHeaders {
  std::vector<ExrPartInfo> parts;
  std::vector<ExrPartLayout> layouts; // one per part
  bool deep = false;
  bool multipart = false; // the version field's multi-part flag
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
// How many channels a flat decode of the part reads (a full R, G, B group or Y, with alpha; a
// lone channel of any name counts 1); 0 for a part that does not decode.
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
