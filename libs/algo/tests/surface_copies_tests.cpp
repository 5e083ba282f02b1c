/*
 * Checks copies of tiled surfaces and the conversion of RGBA samples to RGB over mid grey. The
 * surface tests paint a block of known samples, crop or shift it, and compare bytes read back from
 * matching rectangles, so positions and sample values are tested together. Rectangles exclude
 * their right and bottom edges.
 */
#include "algo/surface_copies.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using ::testing::ElementsAre;
using ::testing::FloatEq;

raster::Surface painted_block(const PixelFormat &format, const geom::IntRect &rect) {
  raster::Surface s = raster::new_surface(format);
  std::vector<float> v(static_cast<std::size_t>(rect.width() * rect.height()) *
                       format.samples_per_pixel());
  // Samples run from 0.1 to about 0.83 and repeat every 97, so none is zero, alpha included, and a
  // misplaced copy shows up as different bytes.
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = 0.1f + static_cast<float>(i % 97) / 131.0f;
  raster::write_rect_f32(s, rect, v);
  return s;
}

TEST(SurfaceCrop, KeepsPositionsAndSamplesExactly) {
  for (const SampleFormat sample : {SampleFormat::U8, SampleFormat::U16, SampleFormat::F32}) {
    const raster::Surface src = painted_block({ColorMode::Rgb, sample, true}, {250, 30, 320, 60});
    // This rectangle reaches past the painted edge at x = 320; the result must end there and not
    // at 400.
    const geom::IntRect keep{290, 35, 400, 50};
    const raster::Surface out = algo::surface_crop(src, keep);
    EXPECT_EQ(raster::read_rect_bytes(out, {290, 35, 320, 50}),
              raster::read_rect_bytes(src, {290, 35, 320, 50}));
    EXPECT_EQ(raster::content_bounds(out), (geom::IntRect{290, 35, 320, 50}));
  }
  const raster::Surface src =
      painted_block({ColorMode::Grayscale, SampleFormat::U8, false}, {0, 0, 10, 10});
  const raster::Surface missed = algo::surface_crop(src, {100, 100, 120, 120});
  EXPECT_TRUE(missed.tiles.empty());
  // A crop that misses the content has no tiles left but still keeps the background pixel of its
  // source.
  EXPECT_EQ(missed.default_pixel, src.default_pixel);
}

TEST(SurfaceOffsetCopy, MovesAcrossTiles) {
  const raster::Surface src =
      painted_block({ColorMode::Rgb, SampleFormat::U8, false}, {10, 20, 300, 40});
  EXPECT_EQ(raster::read_rect_bytes(algo::surface_offset_copy(src, 0, 0), {0, 0, 320, 64}),
            raster::read_rect_bytes(src, {0, 0, 320, 64}));
  // Both shifts are multiples of 256, unlike 3 and -7 below. The left edge moves from 10 to 10 -
  // 256 = -246, the top from 20 to 20 + 512 = 532.
  const raster::Surface moved = algo::surface_offset_copy(src, -256, 512);
  EXPECT_EQ(raster::content_bounds(moved), (geom::IntRect{-246, 532, 44, 552}));
  EXPECT_EQ(raster::read_rect_bytes(moved, {-246, 532, 44, 552}),
            raster::read_rect_bytes(src, {10, 20, 300, 40}));
  const raster::Surface odd = algo::surface_offset_copy(src, 3, -7);
  EXPECT_EQ(raster::read_rect_bytes(odd, {13, 13, 303, 33}),
            raster::read_rect_bytes(src, {10, 20, 300, 40}));
}

TEST(SegmentationSource, RgbaOverGrey) {
  const std::vector<float> rgba{0.2f, 0.4f, 1.5f, 0.5f, 1, 1, 1, 0, 0.3f, 0.6f, 0.9f, 1};
  const algo::RgbImage img = algo::rgba_to_rgb_over_grey(rgba, 3, 3, 1);
  // Each channel is c * a + 0.5 * (1 - a), with c limited to 1 first: 0.2 at alpha 0.5 gives 0.1 +
  // 0.25 = 0.35, and 1.5 gives 0.5 + 0.25 = 0.75.
  EXPECT_THAT(img.pixels[0], ElementsAre(FloatEq(0.35f), FloatEq(0.45f), FloatEq(0.75f)));
  EXPECT_THAT(img.pixels[1], ElementsAre(0.5f, 0.5f, 0.5f));
  EXPECT_THAT(img.pixels[2], ElementsAre(0.3f, 0.6f, 0.9f));
  EXPECT_EQ(img.width, 3u);
  const raster::Surface s = painted_block({ColorMode::Rgb, SampleFormat::U8, true}, {0, 0, 4, 4});
  EXPECT_TRUE(algo::surface_rgba_region(s, {2, 2, 2, 5}).empty());
  // 3 x 2 pixels with four samples each make 24; the region above has zero width and so gives no
  // samples.
  EXPECT_EQ(algo::surface_rgba_region(s, {0, 0, 3, 2}).size(), 24u);
  EXPECT_EQ(algo::rgba_to_rgb_over_grey({}, 0, 0, 5).pixels.size(), 0u);
}

} // namespace
