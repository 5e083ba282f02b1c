#pragma once
// The colour table of a BMP file, for importers that keep indexed colours. Decoding the pixels
// goes through the flat decode dispatch.

#include "codecs/decode.hpp"

#include <optional>

namespace codecs {

// Three bytes (red, green, blue) per entry in file order; none for a file without a table.
[[nodiscard]] CodecResult<std::optional<ByteBlock>> read_bmp_palette(Bytes bytes);

} // namespace codecs
