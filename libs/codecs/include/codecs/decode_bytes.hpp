#pragma once
// Decoding an image held in memory in whatever format its first bytes show, with the default
// decode limits (2^30 pixels, 8 GiB, 262144 x 262144).

#include "codecs/decode.hpp"

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_bytes(Bytes bytes);

} // namespace codecs
