#pragma once
// Netpbm reading (PBM, PGM, PPM plain and raw, PAM, PFM) and writing (binary PGM / PPM, PAM for
// the other layouts, PFM for float images).

#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_pnm(Bytes bytes, const DecodeLimits &limits);

[[nodiscard]] CodecResult<ByteBlock> write_pnm(const FlatImage &image, SampleType type,
                                               ChannelLayout layout);

} // namespace codecs
