#pragma once
// OpenEXR writing: one scan-line part of half or float samples. Gray, GrayA, Rgb and Rgba images
// become the channels Y; Y, A; R, G, B; R, G, B, A (stored in name order, alpha flagged linear),
// with the values unchanged and both windows on the image.

#include "codecs/flat_image.hpp"

namespace codecs {

// Converts the image to the target pair first when it differs. Only F16 and F32 samples and the
// four layouts above are written. `compression` is an OpenEXR compression code, passed on.
[[nodiscard]] CodecResult<ByteBlock> encode_exr(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, std::uint8_t compression);

} // namespace codecs
