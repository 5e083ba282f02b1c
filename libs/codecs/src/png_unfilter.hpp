#pragma once
// Reversing the PNG row filters (None, Sub, Up, Average, Paeth) over a whole inflated image
// stream, in place: each row's filter byte and bytes are read from the stream and the restored
// row is written `row + 1` bytes further forward, so the image ends up as plain rows at the
// start of the same buffer.

#include <cstddef>
#include <cstdint>

namespace codecs::detail {

// `data` holds `rows` rows of a filter byte followed by `row_bytes` bytes; `bpp` is the filter
// distance (bytes per whole pixel, at least 1). False, with the buffer partly restored, when a
// row has an unknown filter type.
[[nodiscard]] bool unfilter_png_rows(std::uint8_t *data, std::size_t rows, std::size_t row_bytes,
                                     std::size_t bpp) noexcept;

} // namespace codecs::detail
