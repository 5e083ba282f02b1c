#pragma once
// The small formats the save dispatch encodes itself: BMP, ICO (one PNG entry), GIF, QOI
// and Radiance HDR.
// Each takes the image already in its target pair.

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

namespace codecs::detail {

[[nodiscard]] CodecResult<ByteBlock> encode_bmp(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);
[[nodiscard]] CodecResult<ByteBlock> encode_ico(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);
[[nodiscard]] CodecResult<ByteBlock> encode_gif(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);
[[nodiscard]] CodecResult<ByteBlock> encode_qoi(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);
[[nodiscard]] CodecResult<ByteBlock> encode_hdr(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);

} // namespace codecs::detail
