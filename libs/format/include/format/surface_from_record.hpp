#pragma once
// Rebuilding a pixel buffer from its manifest record when a bundle is opened. The default pixel
// must be the format's pixel size in hex; each tile must lie in the coordinate range (tx and ty
// from -8,388,608 to 8,388,606, so every tile edge fits an int32), appear once per record, and
// hash to its name. A tile hash already read in this open for the same sample format is shared,
// not read again; a cached tile of another byte size is "tile {} is referenced with different
// sizes". Every error is "corrupt .velmar bundle: ..." or passes through from the reader.

#include "format/open_context.hpp"
#include "format/surface_m.hpp"
#include "raster/surface.hpp"

#include <expected>
#include <optional>

namespace format {

[[nodiscard]] std::expected<raster::Surface, BundleError>
surface_from_record(const SurfaceM &record, OpenContext &context);

[[nodiscard]] std::expected<std::optional<raster::Surface>, BundleError>
optional_surface_from_record(const std::optional<SurfaceM> &record, OpenContext &context);

} // namespace format
