#pragma once
// PCX reading: run-length coded images of 1, 2, 4 or 8 bits per plane into 8-bit RGB, with the
// header's resolution when both of its values are set.

#include "codecs/decode.hpp"

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_pcx(Bytes bytes, const DecodeLimits &limits);

} // namespace codecs
