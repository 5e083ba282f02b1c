#pragma once
// Reading a surface as display RGBA, whatever its mode and sample format: the canvas,
// thumbnails, previews and the colour picker read surfaces this way. Buffers hold W x H pixels
// of a rectangle, row y0 first: four floats (red, green, blue, alpha) or four bytes per pixel.
// Bytes are the floats encoded with the U8 rule (clamped, rounded, NaN to 0). An output
// shorter than the rectangle is a caller error that stops the program. Only the calling
// thread's CMYK context is used; the surface is only read.

#include "raster/surface.hpp"

#include "color/mode_conversion.hpp"

#include <span>
#include <vector>

namespace raster {

color::Rgba pixel_display_rgba_at(const Surface &surface, std::int32_t x, std::int32_t y);
// `out` holds at least 4 x W x H floats.
void read_rect_display_rgba_f32(const Surface &surface, const geom::IntRect &rect,
                                std::span<float> out);
// The same into a new buffer of exactly 4 x W x H floats.
std::vector<float> read_rect_display_rgba_f32(const Surface &surface, const geom::IntRect &rect);
// `out` holds at least 4 x W x H bytes.
void read_rect_display_rgba8(const Surface &surface, const geom::IntRect &rect,
                             std::span<std::uint8_t> out);
// out[k] = sample `channel` of pixel (x0 + k * step, y) (step below 2 reads consecutive
// pixels); single samples, nothing averaged. `channel` must be below the samples per pixel.
void read_channel_strided(const Surface &surface, std::int32_t y, std::int32_t x0,
                          std::int32_t step, std::size_t channel, std::span<float> out);

} // namespace raster
