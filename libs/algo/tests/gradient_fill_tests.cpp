/*
 * Checks gradient fills by painting into F32 surfaces and reading single pixels back against
 * values worked out by hand. The tests start from the ramp made by black_to_white, change a few
 * settings, fill a rectangle and sample the result through pixel. Fills paint over what the
 * surface already holds, so a test that reuses a surface relies on the later fill covering the
 * earlier one.
 */
#include "algo/gradient_fill.hpp"

#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::SampleFormat;
using ::testing::ElementsAre;
using ::testing::FloatNear;

constexpr color::PixelFormat kRgbaF{ColorMode::Rgb, SampleFormat::F32, true};
constexpr color::PixelFormat kRgbF{ColorMode::Rgb, SampleFormat::F32, false};

algo::GradientFill black_to_white() {
  algo::GradientFill g;
  g.start = {0, 0};
  g.end = {100, 0};
  g.stops = {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
  return g;
}

std::vector<float> pixel(const raster::Surface &s, std::int32_t x, std::int32_t y) {
  // The buffer is sized from the format, so an RGB surface yields three samples and one with alpha
  // yields a fourth at index 3.
  std::vector<float> v(s.format.samples_per_pixel());
  raster::read_pixel_f32(s, x, y, v);
  return v;
}

TEST(GradientFill, LinearRampReverseAndStopsAtOnePosition) {
  raster::Surface s = raster::new_surface(kRgbF);
  algo::GradientFill g = black_to_white();
  algo::gradient_fill_region(s, {0, 0, 100, 2}, g, nullptr);
  // The position is taken at the pixel centre: column 24 gives (24 + 0.5) / 100 = 0.245. Reversed
  // below, it becomes 1 - 0.245 = 0.755.
  EXPECT_THAT(pixel(s, 24, 0), ElementsAre(FloatNear(0.245f, 1e-5), FloatNear(0.245f, 1e-5),
                                           FloatNear(0.245f, 1e-5)));
  g.reverse = true;
  algo::gradient_fill_region(s, {0, 0, 100, 2}, g, nullptr);
  EXPECT_NEAR(pixel(s, 24, 0)[0], 0.755f, 1e-5);
  algo::GradientFill split;
  // With a length of 1, the centre of pixel 0 falls on 0.5, which a float holds exactly, so the
  // lookup really meets both middle stops.
  split.end = {1, 0};
  split.stops = {{0, 0, 0, 0, 1}, {0.5f, 1, 0, 0, 1}, {0.5f, 0, 0, 1, 1}, {1, 1, 1, 1, 1}};
  split.start = {0, 0};
  raster::Surface one = raster::new_surface(kRgbF);
  algo::gradient_fill_region(one, {0, 0, 1, 1}, split, nullptr); // t = 0.5: the first of the two
  EXPECT_THAT(pixel(one, 0, 0), ElementsAre(1, 0, 0));
}

TEST(GradientFill, SelectionCoverageAndOpacity) {
  const float grey = 0.2f;
  raster::Surface s = raster::new_surface_filled(kRgbF, std::vector<float>{grey, grey, grey});
  raster::Surface mask = raster::new_surface({ColorMode::Grayscale, SampleFormat::F32, false});
  // Columns 10 to 19 are half selected; 0.5 times the opacity of 0.8 gives the 0.4 used below.
  raster::write_rect_f32(mask, {10, 0, 20, 1}, std::vector<float>(10, 0.5f));
  algo::GradientFill g = black_to_white();
  g.opacity = 0.8f;
  algo::gradient_fill_region(s, {0, 0, 100, 1}, g, &mask);
  EXPECT_THAT(pixel(s, 5, 0), ElementsAre(grey, grey, grey)); // outside the selection
  // No alpha: (1 - as) Cb + as B with as = 0.4 and Normal blending.
  const float t = 15.5f / 100;
  // Worked out: 0.6 * 0.2 + 0.4 * 0.155 = 0.182.
  EXPECT_NEAR(pixel(s, 15, 0)[0], 0.6f * grey + 0.4f * t, 1e-5);
}

TEST(GradientFill, KeepAlphaCoincidingPointsAndDither) {
  raster::Surface clear = raster::new_surface(kRgbaF);
  algo::GradientFill g = black_to_white();
  g.keep_alpha = true;
  algo::gradient_fill_region(clear, {0, 0, 4, 4}, g, nullptr);
  EXPECT_EQ(pixel(clear, 2, 2)[3], 0.0f);

  raster::Surface s = raster::new_surface(kRgbF);
  algo::GradientFill same = black_to_white();
  // A zero length leaves nothing to divide a distance by, so the outcome is fixed per style:
  // Radial gives the last stop, Diamond the first. The Diamond fill runs over the white Radial
  // result, so reading 0 shows that it did paint.
  same.end = same.start = {10, 10};
  same.style = algo::GradientStyle::Radial;
  algo::gradient_fill_region(s, {0, 0, 30, 30}, same, nullptr);
  EXPECT_EQ(pixel(s, 25, 25)[0], 1.0f);
  same.style = algo::GradientStyle::Diamond;
  algo::gradient_fill_region(s, {0, 0, 30, 30}, same, nullptr);
  EXPECT_EQ(pixel(s, 25, 25)[0], 0.0f);

  raster::Surface plain = raster::new_surface(kRgbF), dithered = raster::new_surface(kRgbF);
  algo::GradientFill d = black_to_white();
  algo::gradient_fill_region(plain, {0, 0, 100, 20}, d, nullptr);
  d.dither = true;
  algo::gradient_fill_region(dithered, {0, 0, 100, 20}, d, nullptr);
  const std::vector<float> a = raster::read_rect_f32(plain, {0, 0, 100, 20});
  const std::vector<float> b = raster::read_rect_f32(dithered, {0, 0, 100, 20});
  bool differs = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Dither may move a sample by at most half an 8-bit step, about 0.00196; the extra 1e-6 allows
    // for rounding. The bound alone would also hold if dither did nothing, hence the separate
    // flag.
    ASSERT_LE(std::fabs(a[i] - b[i]), 0.5f / 255 + 1e-6f);
    differs = differs || a[i] != b[i];
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a[0], a[100 * 3]); // same t, same colour without dither
}

} // namespace
