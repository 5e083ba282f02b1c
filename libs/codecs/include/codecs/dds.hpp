#pragma once
// DDS reading: the first surface (top mip level of one 2-D texture) of uncompressed masked
// formats and of DXT1, DXT3 and DXT5, into 8-bit Gray, GrayA, Rgb or Rgba. Cube maps, volume
// textures and texture arrays are refused.

#include "codecs/decode.hpp"

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_dds(Bytes bytes, const DecodeLimits &limits);

} // namespace codecs
