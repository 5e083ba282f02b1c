#pragma once
// Reversing the PNG row filters (None, Sub, Up, Average, Paeth) over a whole inflated image
// stream, in place: each row's filter byte and bytes are read from the stream and the restored
// row is written `row + 1` bytes further forward, so the image ends up as plain rows at the
// start of the same buffer. A large image is restored on several threads in a wavefront: each
// row a chunk behind the row above, whose restored bytes it reads.

#include <cstddef>
#include <cstdint>

namespace codecs::detail {

// `data` holds `rows` rows of a filter byte followed by `row_bytes` bytes; `bpp` is the filter
// distance (bytes per whole pixel, at least 1). False, with the buffer partly restored, when a
// row has an unknown filter type.
[[nodiscard]] bool unfilter_png_rows(std::uint8_t *data, std::size_t rows, std::size_t row_bytes,
                                     std::size_t bpp) noexcept;

// The several-thread form at any size, rows cut into chunks of about `chunk_bytes` (rounded
// down to whole pixels, at least one): the same result.
[[nodiscard]] bool unfilter_png_rows_wavefront(std::uint8_t *data, std::size_t rows,
                                               std::size_t row_bytes, std::size_t bpp,
                                               std::size_t chunk_bytes) noexcept;

} // namespace codecs::detail
