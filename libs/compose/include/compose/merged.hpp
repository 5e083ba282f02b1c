#pragma once
// The visible document merged into ordinary pixels: flattened into a surface of any pixel format
// (in bands of about eight million pixels, optionally over a solid background), laid onto a
// solid colour, or rounded to 8-bit RGBA. Nothing fails.

#include "compose/reduced.hpp"
#include "compose/rgba_image.hpp"
#include "doc/document.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <array>
#include <optional>

namespace compose {

using Background = std::optional<std::array<float, 3>>;

[[nodiscard]] raster::Surface flatten_to_surface(const doc::Document &document,
                                                 const geom::IntRect &rect,
                                                 const color::PixelFormat &format,
                                                 const Background &background = std::nullopt);
[[nodiscard]] raster::Surface stamp_visible(const doc::Document &document,
                                            const color::PixelFormat &format,
                                            const Background &background = std::nullopt);

// Every pixel laid onto `colour`, alpha 1.
[[nodiscard]] RgbaImage render_rgb8_for_output(const RgbaImage &image,
                                               const std::array<float, 3> &colour);

// Four bytes per pixel, converted in parallel chunks of 16384 pixels.
[[nodiscard]] Rgba8Image rgba_f32_to_rgba8(const RgbaImage &image);

} // namespace compose
