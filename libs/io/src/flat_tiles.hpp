#pragma once
// The tiles of an opened image's layer, written straight from the decoded rows: each 256 x 256
// tile is allocated once (fresh zero pages, so the part past the image's right and bottom edge
// is transparent, as the surface's default pixel) and filled from the rows it spans, tiles side
// by side on the pool. The samples are copied as they are, with an opaque alpha sample after
// each pixel when the image has none; nothing is converted, so the layer's bytes are those the
// general conversion gives. The cancel check is asked before each tile.

#include "io/io_error.hpp"
#include "io/progress_token.hpp"

#include "codecs/flat_image.hpp"
#include "raster/surface.hpp"

#include <expected>

namespace io::detail {

// True when `write_image_tiles` fills a surface of `layout` and `sample` from `image`: the
// same sample type and the same layout, or the layout with alpha added to one without.
[[nodiscard]] bool writes_tiles_directly(const codecs::FlatImage &image,
                                         codecs::ChannelLayout layout, codecs::SampleType sample,
                                         const raster::Surface &surface) noexcept;

// Fills the empty `surface` (its default pixel zero) with the image at the origin; only a
// cancel or a tile that cannot be allocated fails, leaving the surface empty.
[[nodiscard]] std::expected<void, IoError> write_image_tiles(const codecs::FlatImage &image,
                                                             raster::Surface &surface,
                                                             const ProgressToken &token);

} // namespace io::detail
