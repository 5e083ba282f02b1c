#pragma once
// Per-pixel conversions between pixel value lists (one pixel's float samples, colour channels
// then alpha) and display RGBA (sRGB red, green, blue 0..1 and alpha; no alpha reads as 1).
// CMYK uses the calling thread's CMYK context (color/profile_context.hpp). A value list shorter
// than the format's colour channels (plus alpha when it has one) is a caller error that stops
// the program.

#include "color/mode_conversion.hpp"
#include "pixel/pixel_format.hpp"

#include <span>
#include <vector>

namespace raster {

color::Rgba pixel_to_display_rgba(const color::PixelFormat &format, std::span<const float> values);

// Equal modes copy the colour channels (no colour transform, whatever the sample formats);
// different modes pass through display RGBA. Alpha is kept, defaulted to 1 or dropped as `to`
// asks.
std::vector<float> convert_pixel_values(const color::PixelFormat &from,
                                        const color::PixelFormat &to,
                                        std::span<const float> values);

} // namespace raster
