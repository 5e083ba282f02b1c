#pragma once
// The decode limit check for readers that know the pixel shape they will allocate.

#include "codecs/decode.hpp"
#include "codecs/image_format.hpp"

namespace codecs {

// check_decode_limits with channels of the layout x bytes of the sample per pixel.
[[nodiscard]] CodecResult<std::uint64_t>
check_decode_limits_for(const DecodeLimits &limits, std::uint32_t width, std::uint32_t height,
                        ChannelLayout layout, SampleType sample);

} // namespace codecs
