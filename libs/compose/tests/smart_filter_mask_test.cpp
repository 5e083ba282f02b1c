#include "compose/smart_filter_mask.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

constexpr color::PixelFormat kRgba{ColorMode::Rgb, SampleFormat::F32, true};

raster::Surface painted(std::vector<float> px, const geom::IntRect &r) {
  raster::Surface s = raster::new_surface(kRgba);
  raster::fill_rect(s, r, px);
  return s;
}

doc::Mask uniform_mask(float v) {
  doc::Mask m = doc::new_mask();
  m.surface = raster::new_surface_filled({ColorMode::Grayscale, SampleFormat::F32, false}, {&v, 1});
  return m;
}

std::vector<float> at(const raster::Surface &s, int x, int y) {
  std::vector<float> px(4);
  raster::read_pixel_f32(s, x, y, px);
  return px;
}

TEST(FilterMask, WhiteGivesFilteredBlackGivesUnfiltered) {
  const raster::Surface u = painted({1, 0, 0, 1}, {0, 0, 10, 10});
  const raster::Surface f = painted({0, 0, 1, 0.5f}, {0, 0, 20, 10});
  EXPECT_EQ(at(apply_filter_mask(u, f, uniform_mask(1)), 3, 3),
            (std::vector<float>{0, 0, 1, 0.5f}));
  EXPECT_EQ(at(apply_filter_mask(u, f, uniform_mask(0)), 3, 3), (std::vector<float>{1, 0, 0, 1}));
  doc::Mask off = uniform_mask(0);
  off.enabled = false;
  EXPECT_EQ(at(apply_filter_mask(u, f, off), 3, 3), (std::vector<float>{0, 0, 1, 0.5f}));
  EXPECT_EQ(at(apply_filter_mask(u, f, uniform_mask(0)), 50, 50), (std::vector<float>(4, 0)));
}

TEST(FilterMask, OtherFormatsGiveTheSecondSurface) {
  const raster::Surface u = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  const raster::Surface f = painted({0, 1, 0, 1}, {0, 0, 4, 4});
  EXPECT_EQ(apply_filter_mask(u, f, uniform_mask(0)).tiles, f.tiles);
}

TEST(FilterMask, RemoveUndoesApplyAboveTheThreshold) {
  const raster::Surface u = painted({0.8f, 0.2f, 0.1f, 1}, {0, 0, 8, 8});
  const raster::Surface f = painted({0.1f, 0.6f, 0.9f, 0.7f}, {0, 0, 8, 8});
  const doc::Mask half = uniform_mask(0.5f);
  const std::vector<float> back =
      at(remove_filter_mask(u, apply_filter_mask(u, f, half), half), 2, 2);
  const std::vector<float> want = at(f, 2, 2);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(back[k], want[k], 1e-5) << k;
  const doc::Mask tiny = uniform_mask(0.0005f);
  EXPECT_EQ(at(remove_filter_mask(u, f, tiny), 2, 2), at(u, 2, 2));
}

} // namespace
} // namespace compose
