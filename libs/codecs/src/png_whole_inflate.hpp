#pragma once
// The image data of a PNG inflated in one call rather than streamed: the inflated size is
// known from the header (height x (row bytes + 1)), so the joined IDAT data goes through
// libdeflate straight into the pixel buffer, where the row filters are then undone in place.
// Only plain files take this road: 8- or 16-bit grey, grey-alpha, RGB or RGBA, not interlaced,
// without tRNS, with every chunk whole and its checksum right, one unbroken run of IDAT chunks
// holding exactly one zlib stream of exactly the expected size, and after the image data only
// ancillary chunks other than eXIf up to IEND. Anything else (and any allocation that fails) is
// left to the streaming reader, which gives the result and the error messages it always gave.

#include "codecs/decode.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace codecs::detail {

// The decoded rows as libpng gives them with expansion and byte swapping (16-bit samples low
// byte first) in `pixels`, and the offset just past the IEND chunk; nullopt, with `pixels`
// unspecified, when the file must be streamed.
[[nodiscard]] std::optional<std::size_t> inflate_png_whole(Bytes bytes, const DecodeLimits &limits,
                                                           std::vector<std::uint8_t> &pixels);

} // namespace codecs::detail
