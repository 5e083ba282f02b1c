/*
 * Renders synthetic ramp surfaces through lens_correction_render and compares the pixels with the
 * source or with values worked out by hand. Each case passes a callback that says, for an output
 * position, where to read in the source and with which gain. In the call the source bounds come
 * second, the area to render third and the edge options fourth.
 */
#include "algo/lens_correction.hpp"

#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::SampleFormat;

// The ramp 0.1 + 0.003 (x + 2y) + 0.05 c gives the neighbours in x and y and the other channels
// different values, so reading the wrong one shows. At (6, 5) the bracket is 16, at (5, 6) it is
// 17.
raster::Surface ramp_surface(const color::PixelFormat &f, const geom::IntRect &r) {
  raster::Surface s = raster::new_surface(f);
  std::vector<float> v;
  for (std::int32_t y = r.y0; y < r.y1; ++y)
    for (std::int32_t x = r.x0; x < r.x1; ++x)
      for (std::size_t c = 0; c < f.samples_per_pixel(); ++c)
        v.push_back(0.1f + 0.003f * static_cast<float>(x + 2 * y) + 0.05f * static_cast<float>(c));
  raster::write_rect_f32(s, r, v);
  return s;
}

// All three coordinate pairs are equal, so the channels stay aligned unless a caller moves one.
algo::LensMapSample same_place(double x, double y, float gain = 1) {
  return {true, x, y, x, y, x, y, gain};
}

TEST(LensCorrection, IdentityMapKeepsThePixels) {
  const geom::IntRect r{0, 0, 150, 140};
  const raster::Surface src = ramp_surface({ColorMode::Rgb, SampleFormat::F32, false}, r);
  const raster::Surface out = algo::lens_correction_render(
      src, r, r, {}, [](double x, double y) { return same_place(x, y); });
  const std::vector<float> a = raster::read_rect_f32(out, r), b = raster::read_rect_f32(src, r);
  for (std::size_t i = 0; i < a.size(); ++i)
    ASSERT_NEAR(a[i], b[i], 1e-6) << i;
}

TEST(LensCorrection, GainChromaticShiftAndModes) {
  const geom::IntRect r{0, 0, 20, 20};
  const raster::Surface rgb = ramp_surface({ColorMode::Rgb, SampleFormat::F32, false}, r);
  const raster::Surface half = algo::lens_correction_render(rgb, r, r, {}, [](double x, double y) {
    algo::LensMapSample s = same_place(x, y, 0.5f);
    s.red_x = x + 1; // red one pixel to the right
    return s;
  });
  std::vector<float> src(3), got(3), right(3);
  raster::read_pixel_f32(rgb, 5, 5, src);
  raster::read_pixel_f32(rgb, 6, 5, right);
  raster::read_pixel_f32(half, 5, 5, got);
  // Red is 0.145 at (5, 5) and 0.148 one pixel to the right, so 0.074 is expected; 0.0725 would
  // mean the shift was ignored.
  EXPECT_NEAR(got[0], right[0] * 0.5f, 1e-6);
  EXPECT_NEAR(got[1], src[1] * 0.5f, 1e-6);
  const raster::Surface lab = ramp_surface({ColorMode::Lab, SampleFormat::F32, false}, r);
  const raster::Surface lab_out = algo::lens_correction_render(
      lab, r, r, {}, [](double x, double y) { return same_place(x, y, 0.5f); });
  raster::read_pixel_f32(lab, 5, 5, src);
  raster::read_pixel_f32(lab_out, 5, 5, got);
  // In Lab the gain scales the first channel alone: 0.145 becomes 0.0725 while the second stays
  // 0.195.
  EXPECT_NEAR(got[0], src[0] * 0.5f, 1e-6);
  EXPECT_NEAR(got[1], src[1], 1e-6);
  const raster::Surface cmyk = ramp_surface({ColorMode::Cmyk, SampleFormat::F32, false}, r);
  const raster::Surface cmyk_out = algo::lens_correction_render(
      cmyk, r, r, {}, [](double x, double y) { return same_place(x, y, 0.5f); });
  std::vector<float> c4(4), g4(4);
  raster::read_pixel_f32(cmyk, 5, 5, c4);
  raster::read_pixel_f32(cmyk_out, 5, 5, g4);
  // CMYK holds ink, so the gain scales 1 - value: 0.295 becomes 1 - 0.5 * 0.705 = 0.6475.
  EXPECT_NEAR(g4[3], 1 - 0.5f * (1 - c4[3]), 1e-6);
}

TEST(LensCorrection, EdgeOptions) {
  const geom::IntRect r{0, 0, 10, 10};
  const raster::Surface src = ramp_surface({ColorMode::Rgb, SampleFormat::U8, false}, r);
  // Invalid samples take the fill pixel: white for kind 2.
  const raster::Surface white = algo::lens_correction_render(
      src, r, r, {2, {1, 1, 1}}, [](double, double) { return algo::LensMapSample{}; });
  std::vector<float> px(3);
  raster::read_pixel_f32(white, 3, 3, px);
  EXPECT_THAT(px, ::testing::ElementsAre(1, 1, 1));
  // Transparency adds alpha and fades samples beyond the bounds.
  const raster::Surface clear = algo::lens_correction_render(
      src, r, {0, 0, 10, 1}, {1, {}}, [](double x, double y) { return same_place(x + 9.75, y); });
  EXPECT_TRUE(clear.format.alpha);
  std::vector<float> p4(4);
  raster::read_pixel_f32(clear, 0, 0, p4);
  // The callback gets pixel centres, so column 0 asks for 0.5 + 9.75, a quarter pixel past the
  // edge at 10. The tolerance is one step of U8 alpha.
  EXPECT_NEAR(p4[3], 0.25f, 1.0f / 255); // main x = 10.25: a quarter inside
  // An empty target yields a surface without tiles.
  EXPECT_TRUE(algo::lens_correction_render(src, r, {}, {}, [](double x, double y) {
                return same_place(x, y);
              }).tiles.empty());
}

} // namespace
