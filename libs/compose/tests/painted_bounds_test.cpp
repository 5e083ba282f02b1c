#include "compose/painted_bounds.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

constexpr color::PixelFormat kGrey{color::ColorMode::Grayscale, color::SampleFormat::U8, false};

TEST(PaintedBounds, AgreesWithAScanAndFollowsTheDefaultPixel) {
  raster::Surface s = raster::new_surface(kGrey);
  EXPECT_EQ(cached_content_bounds(s), (geom::IntRect{}));
  const float one = 1, zero = 0;
  raster::fill_rect(s, {300, 5, 301, 6}, {&one, 1});
  const raster::Surface shared = s; // shares the tile, so its result is cached
  EXPECT_EQ(cached_content_bounds(s), (geom::IntRect{300, 5, 301, 6}));
  EXPECT_EQ(cached_content_bounds(shared), raster::content_bounds(s));
  // A write to a shared tile replaces it; the copy keeps the old tile and its bounds.
  raster::fill_rect(s, {300, 5, 301, 6}, {&zero, 1});
  EXPECT_EQ(cached_content_bounds(s), (geom::IntRect{}));
  EXPECT_EQ(cached_content_bounds(shared), (geom::IntRect{300, 5, 301, 6}));
  // An unshared tile written in place is seen at once.
  raster::fill_rect(s, {310, 7, 311, 8}, {&one, 1});
  EXPECT_EQ(cached_content_bounds(s), (geom::IntRect{310, 7, 311, 8}));
  // Same tiles, another default pixel: every pixel of the tile now differs.
  raster::Surface other = shared;
  other.default_pixel = {255};
  EXPECT_EQ(cached_content_bounds(other), (geom::IntRect{256, 0, 512, 256}));
}

TEST(PaintedBounds, ReusedAddressesAreScannedAfresh) {
  const float v = 0.5f;
  for (int round = 0; round < 20; ++round) {
    raster::Surface s = raster::new_surface(kGrey);
    const int x = round * 3;
    raster::fill_rect(s, {x, 1, x + 1, 2}, {&v, 1});
    const raster::Surface held = s; // shared, so the cache answers for it
    ASSERT_EQ(cached_content_bounds(s), (geom::IntRect{x, 1, x + 1, 2})) << round;
  }
  EXPECT_GT(painted_bounds_cache_entries(), 0u);
}

} // namespace
} // namespace compose
