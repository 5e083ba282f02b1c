#pragma once
// What decoding a file would report about its image, read from its headers alone: the upright
// size, the channel layout and sample type the decode delivers, the metadata and ICC profile,
// and the load warnings that the headers already tell (frames, pages, strips past the end of
// the file). Only TIFF, PNG and JPEG have such a read; every other format answers with a Decode
// error, and so does a file whose headers leave something the decode would report open, so that
// the caller decodes the file instead. The pixels are never read, so damaged compressed data is
// found only by the decode. The limits are the decode's defaults.

#include "codecs/decode.hpp"

namespace codecs {

struct ImageHeader {
  ImageMetadata metadata;
  std::vector<LoadWarning> warnings;
  std::optional<ByteBlock> icc;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SampleType sample_type = SampleType::U8;
  ChannelLayout layout = ChannelLayout::Rgb;
};

[[nodiscard]] CodecResult<ImageHeader> probe_image_header(Bytes bytes);

} // namespace codecs
