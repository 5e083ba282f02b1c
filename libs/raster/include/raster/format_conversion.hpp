#pragma once
// A new surface in another pixel format: a change of colour mode, bit depth, or the adding or
// dropping of alpha. Pixels convert by convert_pixel_values (pixel_conversion.hpp) and encode
// with the sample encodings; the result holds exactly the source's keys, converts each distinct
// tile buffer once (so buffers shared between keys stay shared) and is not pruned. The source is
// only read; CMYK uses the calling thread's CMYK context.

#include "raster/surface.hpp"

#include <expected>

namespace raster {

Surface convert_pixel_format(const Surface &surface, const color::PixelFormat &format);
[[nodiscard]] std::expected<Surface, SurfaceAllocError>
try_convert_pixel_format(const Surface &surface, const color::PixelFormat &format);

} // namespace raster
