#pragma once
// The size of an image as it will be shown, from its file's headers alone: the format is
// detected, its header read with the default limits, and the size turned by the EXIF
// orientation. Formats without a header-only probe answer with a Decode error so that the
// caller decodes the file instead.

#include "codecs/decode.hpp"

#include <utility>

namespace codecs {

[[nodiscard]] CodecResult<std::pair<std::uint32_t, std::uint32_t>> probe_image_size(Bytes bytes);

} // namespace codecs
