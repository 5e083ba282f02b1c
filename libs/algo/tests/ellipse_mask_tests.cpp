/*
 * Checks antialiased and hard ellipse masks against known bytes, tile identity and a direct count
 * of samples. The mask function takes the ellipse's rect, then the bounds that clip it, and
 * returns a tiled surface; a small helper reads it back as row-major bytes for comparison.
 */
#include "algo/ellipse_mask.hpp"

#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAreArray;

std::vector<std::uint8_t> mask_bytes(const raster::Surface &m, const geom::IntRect &r) {
  return raster::read_rect_bytes(m, r);
}

// Antialiased bytes are counts of 16 samples scaled to 255: a corner has 6 inside, (6 * 255 + 8) /
// 16 = 96, and its neighbour 15, giving 239. The hard corner is 0, which agrees with its centre
// lying outside: 0.75² + 0.75² = 1.125 > 1.
TEST(EllipseMask, SmallEllipseBytes) {
  const raster::Surface aa = algo::ellipse_mask({0, 0, 4, 4}, {0, 0, 10, 10}, true);
  EXPECT_THAT(mask_bytes(aa, {0, 0, 4, 4}),
              ElementsAreArray<std::uint8_t>(
                  {96, 239, 239, 96, 239, 255, 255, 239, 239, 255, 255, 239, 96, 239, 239, 96}));
  const raster::Surface hard = algo::ellipse_mask({0, 0, 4, 4}, {0, 0, 10, 10}, false);
  EXPECT_THAT(mask_bytes(hard, {0, 0, 4, 4}),
              ElementsAreArray<std::uint8_t>(
                  {0, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 0}));
  EXPECT_TRUE(algo::ellipse_mask({20, 20, 30, 30}, {0, 0, 10, 10}, true).tiles.empty());
}

TEST(EllipseMask, InteriorTilesShareOneBufferAndBoundsClip) {
  const raster::Surface big = algo::ellipse_mask({0, 0, 1024, 1024}, {0, 0, 2000, 2000}, true);
  // Pointers are compared, not bytes: tiles wholly inside the ellipse refer to one buffer, so
  // writing to it in place through one key would change the others too.
  const raster::Tile *shared = big.tiles.at({1, 1}).get();
  for (const raster::TileKey k :
       {raster::TileKey{1, 2}, raster::TileKey{2, 1}, raster::TileKey{2, 2}})
    EXPECT_EQ(big.tiles.at(k).get(), shared);
  EXPECT_NE(big.tiles.at({0, 1}).get(), shared);

  const raster::Surface cut = algo::ellipse_mask({-300, -300, 300, 300}, {0, 0, 200, 100}, true);
  // The loop would also pass on a mask without tiles; the pixel check after it rules that out.
  for (const auto &[key, tile] : cut.tiles)
    EXPECT_TRUE(key.tx == 0 && key.ty == 0);
  EXPECT_EQ(mask_bytes(cut, {0, 0, 1, 1})[0], 255);
}

TEST(EllipseMask, SpansAgreeWithTestingEveryPixel) {
  // Odd sizes and offsets: every pixel against the 16-sample count.
  for (const geom::IntRect shape :
       {geom::IntRect{3, 5, 40, 17}, geom::IntRect{-7, 2, 9, 61}, geom::IntRect{0, 0, 301, 7}}) {
    const raster::Surface m = algo::ellipse_mask(shape, {-10, -10, 400, 400}, true);
    const float cx = (float(shape.x0) + float(shape.x1)) / 2,
                cy = (float(shape.y0) + float(shape.y1)) / 2;
    const float rx = (float(shape.x1) - float(shape.x0)) / 2,
                ry = (float(shape.y1) - float(shape.y0)) / 2;
    const auto in = [&](float px, float py) {
      const float u = (px - cx) / rx, v = (py - cy) / ry;
      return u * u + v * v <= 1;
    };
    const std::vector<std::uint8_t> got = mask_bytes(m, shape);
    std::size_t i = 0;
    for (std::int32_t y = shape.y0; y < shape.y1; ++y)
      for (std::int32_t x = shape.x0; x < shape.x1; ++x, ++i) {
        int n = 0;
        // An ellipse is convex, so four corners inside mean the whole pixel is inside and the
        // samples need not be tested.
        if (in(x, y) && in(x + 1, y) && in(x, y + 1) && in(x + 1, y + 1))
          n = 16;
        else
          for (const float sy : {0.125f, 0.375f, 0.625f, 0.875f})
            for (const float sx : {0.125f, 0.375f, 0.625f, 0.875f})
              n += in(x + sx, y + sy);
        // Adding 8 rounds to nearest before the integer division: 8 samples give 2048 / 16 = 128,
        // and 16 give 4088 / 16 = 255, without overshooting.
        ASSERT_EQ(got[i], (n * 255 + 8) / 16) << x << "," << y;
      }
  }
}

} // namespace
