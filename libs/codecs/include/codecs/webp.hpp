#pragma once
// WebP files: the reader (first frame of animations) and the lossless writer.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_webp(Bytes bytes, const DecodeLimits &limits);
[[nodiscard]] CodecResult<ByteBlock> write_webp(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);

} // namespace codecs
