#pragma once
// Pixel formats that most surface tests use.

#include "pixel/pixel_format.hpp"

namespace raster_test {

inline constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
inline constexpr color::PixelFormat kGray8{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                           false};

} // namespace raster_test
