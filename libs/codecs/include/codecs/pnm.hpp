#pragma once
// Netpbm writing: binary PGM / PPM, PAM for the other layouts, PFM for float images.

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

namespace codecs {

[[nodiscard]] CodecResult<ByteBlock> write_pnm(const FlatImage &image, SampleType type,
                                               ChannelLayout layout);

} // namespace codecs
