#pragma once
// What connects the compositing space (display-RGB floats, straight alpha) to documents of other
// modes and to the threads that do the work: converting composited pixels into a document's
// pixel format, rounding them to 8-bit RGBA, and rendering a Multichannel document's channel
// inks. The CMYK conversions read the calling thread's installed colour context.

#include "compose/rgba_image.hpp"
#include "doc/document.hpp"
#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <span>

namespace compose {

// Colour values per pixel of a mode (without alpha).
[[nodiscard]] std::size_t mode_channels(color::ColorMode mode) noexcept;

// Converts min(pixels, whole document pixels of `out`) pixels into `format`'s values (0..1,
// alpha after the colour when the format has it). A transparent pixel of a format with alpha
// takes `default_pixel` when that holds exactly one pixel's values.
void rgba_to_document_pixels(std::span<const Pixel> pixels, std::span<float> out,
                             const color::PixelFormat &format,
                             std::span<const float> default_pixel);

// One composited pixel as 8-bit RGBA: clamped to 0..1, scaled, rounded; NaN gives 0.
[[nodiscard]] std::array<std::uint8_t, 4> rgba8_from_f32(const Pixel &pixel) noexcept;

// The document's channels as inks over opaque white.
[[nodiscard]] RgbaImage render_channel_inks(const doc::Document &document,
                                            const geom::IntRect &rect);

} // namespace compose
