#pragma once
// JPEG files: the reader (marker pre-scan, metadata segments, libjpeg decode) and the writer.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <optional>
#include <string>
#include <vector>

namespace codecs {

struct IccChunk {
  std::uint8_t sequence = 0;
  std::uint8_t count = 0;
  std::span<const std::uint8_t> data;
};

struct JpegFrame {
  std::uint16_t height = 0;
  std::uint16_t width = 0;
  std::uint8_t components = 0;
};

struct JpegSegmentInfo {
  std::optional<std::span<const std::uint8_t>> exif;
  std::optional<std::string> xmp;
  std::vector<IccChunk> icc_chunks;
  ByteBlock photoshop_resources;
  std::optional<JpegFrame> frame;
  std::optional<Resolution> jfif_density;
};

enum class JpegStructure { Complete, Truncated };

[[nodiscard]] CodecResult<JpegStructure> scan_jpeg_structure(Bytes bytes);
JpegSegmentInfo collect_jpeg_metadata(Bytes bytes);
[[nodiscard]] std::optional<ByteBlock> assemble_icc_profile(std::vector<IccChunk> chunks);
void convert_ycck_to_cmyk(std::span<std::uint8_t> pixels);
// The resolution of a block of Photoshop image resources (ResolutionInfo, id 1005).
[[nodiscard]] std::optional<Resolution> irb_resolution(std::span<const std::uint8_t> block);

[[nodiscard]] CodecResult<FlatImage> decode_jpeg(Bytes bytes, const DecodeLimits &limits);
[[nodiscard]] CodecResult<ByteBlock> write_jpeg(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);

} // namespace codecs
