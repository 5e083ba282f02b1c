/*
 * Creates uniformly filled surfaces in a few pixel formats and reads single pixels back as four
 * floats, so tests can compare colours without handling the storage format. The filled area
 * defaults to 128 x 128 at the origin, and strokes under test should stay within it.
 */
#pragma once
// Small surfaces and readers shared by the brush engine's tests.

#include "raster/region.hpp"
#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace paint_test {

inline constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
inline constexpr color::PixelFormat kRgbaF32{color::ColorMode::Rgb, color::SampleFormat::F32, true};
inline constexpr color::PixelFormat kGreyF32{color::ColorMode::Grayscale, color::SampleFormat::F32,
                                             false};

inline raster::Surface filled(const color::PixelFormat &format, std::vector<float> pixel,
                              geom::IntRect rect = {0, 0, 128, 128}) {
  raster::Surface s = raster::new_surface(format);
  raster::fill_rect(s, rect, pixel);
  return s;
}

inline std::array<float, 4> rgba_at(const raster::Surface &s, std::int32_t x, std::int32_t y) {
  // Zeroed first, so a component the read does not write comes back as 0.
  std::array<float, 4> out{};
  raster::read_pixel_f32(s, x, y, out);
  return out;
}

} // namespace paint_test
