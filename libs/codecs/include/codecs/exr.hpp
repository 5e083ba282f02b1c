#pragma once
// OpenEXR writing: one scan-line part of half or float samples (Y, YA, RGB or RGBA channels).

#include "codecs/flat_image.hpp"

namespace codecs {

// `compression` is an OpenEXR compression code, passed on unchanged.
[[nodiscard]] CodecResult<ByteBlock> write_exr(const FlatImage &image, SampleType type,
                                               ChannelLayout layout, std::uint8_t compression);

} // namespace codecs
