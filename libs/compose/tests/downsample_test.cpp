// Point sampling of whole surfaces, checked pixel by pixel against the source.
#include "compose/reduced.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace compose {
namespace {

TEST(Downsample, EveryOutputPixelIsTheTopLeftSourcePixelOfItsBlock) {
  const color::PixelFormat rgba16{color::ColorMode::Rgb, color::SampleFormat::U16, true};
  raster::Surface s = raster::new_surface(rgba16);
  s.default_pixel = {1, 2, 3, 4, 5, 6, 7, 8};
  // Painted patches over several tiles on both sides of the origin, with unpainted gaps.
  const std::vector<geom::IntRect> patches{
      {-700, -300, -450, 20}, {-5, -5, 600, 40}, {260, 300, 900, 777}};
  std::uint16_t v = 0;
  for (const geom::IntRect &r : patches) {
    const auto n = static_cast<std::size_t>(r.width()) * r.height() * 8;
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t &b : bytes)
      b = static_cast<std::uint8_t>((v++ * 131u) >> 3);
    raster::write_rect_interleaved(s, r, bytes);
  }
  for (const std::uint32_t f : {2u, 3u, 8u, 300u}) {
    SCOPED_TRACE(f);
    const raster::Surface d = downsample_surface(s, f);
    EXPECT_EQ(d.default_pixel, s.default_pixel);
    const geom::IntRect b = raster::content_bounds(s);
    const auto k = static_cast<std::int32_t>(f);
    const auto down = [k](std::int32_t c) { return c >= 0 ? c / k : -((-c + k - 1) / k); };
    const geom::IntRect out{down(b.x0), down(b.y0), -down(-b.x1), -down(-b.y1)};
    const std::vector<std::uint8_t> got = raster::read_rect_bytes(d, out);
    std::size_t differ = 0, at = 0;
    for (std::int32_t y = out.y0; y < out.y1; ++y)
      for (std::int32_t x = out.x0; x < out.x1; ++x, at += 8) {
        const std::vector<std::uint8_t> want =
            raster::read_rect_bytes(s, {x * k, y * k, x * k + 1, y * k + 1});
        differ +=
            !std::equal(want.begin(), want.end(), got.begin() + static_cast<std::ptrdiff_t>(at));
      }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(raster::read_rect_bytes(d, {out.x1, out.y1, out.x1 + 1, out.y1 + 1}),
              s.default_pixel);
  }
}

} // namespace
} // namespace compose
