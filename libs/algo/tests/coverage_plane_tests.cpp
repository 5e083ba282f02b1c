/*
 * Checks the way between float planes and tiled 8-bit masks in both directions, and the clamped
 * reading of float images. Reading tests paint a surface and compare the plane taken from it;
 * writing tests build a mask from a plane and read single pixels back through mask_byte. Between
 * them they fix the rounding, the combine rules, which tiles are stored or shared, and what
 * happens at missing, short or outlying input.
 */
#include "algo/coverage_plane.hpp"
#include "algo/float_image.hpp"

#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;

constexpr PixelFormat kGrey8{ColorMode::Grayscale, SampleFormat::U8, false};

// Turns the normalised value back into the stored byte. Adding a half before the cast rounds to
// nearest, so 51 / 255 comes back as 51 even if the division left it slightly low.
std::uint8_t mask_byte(const raster::Surface &mask, std::int32_t x, std::int32_t y) {
  float v = 0;
  raster::read_pixel_f32(mask, x, y, {&v, 1});
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

TEST(CoveragePlane, MissingSurfaceReadsZerosAndEmptyRectNothing) {
  EXPECT_THAT(algo::coverage_plane_from_surface(nullptr, {0, 0, 3, 2}),
              ElementsAre(0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(algo::coverage_plane_from_surface(nullptr, {5, 5, 5, 9}).empty());
}

TEST(CoveragePlane, GreyMaskDefaultAndTilesAreRead) {
  const float full = 1.0f;
  raster::Surface mask = raster::new_surface_filled(kGrey8, {&full, 1});
  // No tile was painted, so the values come from the surface's default pixel, at negative
  // coordinates too.
  EXPECT_THAT(algo::coverage_plane_from_surface(&mask, {-300, -2, 300, 3}), Each(FloatEq(1.0f)));

  raster::Surface painted = raster::new_surface(kGrey8);
  const std::vector<float> row{0.2f, 0.6f};
  // Columns 255 and 256 lie on either side of a tile border. 0.2 and 0.6 are exactly 51 and 153 in
  // bytes, so storing them loses nothing.
  raster::write_rect_f32(painted, {255, 0, 257, 1}, row);
  EXPECT_THAT(algo::coverage_plane_from_surface(&painted, {254, 0, 258, 1}),
              ElementsAre(0.0f, FloatEq(51 / 255.0f), FloatEq(153 / 255.0f), 0.0f));
}

TEST(CoveragePlane, RgbaSurfaceGivesRedOnly) {
  raster::Surface rgba = raster::new_surface({ColorMode::Rgb, SampleFormat::F32, true});
  const std::vector<float> px{0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.0f, 0.0f, 0.0f};
  raster::write_rect_f32(rgba, {0, 0, 2, 1}, px);
  // The second pixel has alpha 0 and still gives its red value: alpha neither scales nor hides it.
  EXPECT_THAT(algo::coverage_plane_from_surface(&rgba, {0, 0, 2, 1}), ElementsAre(0.25f, 0.125f));
}

TEST(CoveragePlane, ReplaceWithZerosIsNoneAndFullTileIsShared) {
  const geom::IntRect tile{0, 0, 256, 256};
  // A plane of zeros produces no surface at all, so callers must handle an empty result as an
  // empty mask.
  EXPECT_FALSE(algo::float_plane_to_surface(nullptr, std::vector<float>(65536, 0.0f), tile,
                                            algo::MaskCombine::Replace));
  const auto two = algo::float_plane_to_surface(nullptr, std::vector<float>(2 * 65536, 1.0f),
                                                {0, 0, 512, 256}, algo::MaskCombine::Replace);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->tiles.size(), 2u);
  // Comparing addresses shows that both entries point to one tile, not merely to equal ones.
  EXPECT_EQ(two->tiles.at({0, 0}).get(), two->tiles.at({1, 0}).get());
  // A tile only partly inside the rect is its own tile even when all it writes is 255.
  const auto part = algo::float_plane_to_surface(nullptr, std::vector<float>(300 * 256, 1.0f),
                                                 {0, 0, 300, 256}, algo::MaskCombine::Replace);
  ASSERT_TRUE(part);
  EXPECT_NE(part->tiles.at({0, 0}).get(), part->tiles.at({1, 0}).get());
  EXPECT_EQ(mask_byte(*part, 299, 10), 255);
  EXPECT_EQ(mask_byte(*part, 300, 10), 0);
}

TEST(CoveragePlane, ValuesRoundHalfUpAndClamp) {
  const std::vector<float> plane{0.5f, 0.499f, -1.0f, 7.0f,
                                 std::numeric_limits<float>::quiet_NaN()};
  const raster::Surface mask = algo::float_plane_to_mask(plane, {0, 0, 5, 1});
  // 0.5 x 255 = 127.5 rounds up to 128, and 0.499 x 255 = 127.2 goes down to 127. NaN is stored as
  // 0.
  EXPECT_EQ(mask_byte(mask, 0, 0), 128);
  EXPECT_EQ(mask_byte(mask, 1, 0), 127);
  EXPECT_EQ(mask_byte(mask, 2, 0), 0);
  EXPECT_EQ(mask_byte(mask, 3, 0), 255);
  EXPECT_EQ(mask_byte(mask, 4, 0), 0);
  EXPECT_TRUE(algo::float_plane_to_mask(plane, {0, 0, 0, 0}).tiles.empty());
}

struct CombineCase {
  // Kept as a raw byte so that a value outside the named kinds, such as 9, can be tested.
  std::uint8_t kind;
  float old_value, new_value;
  std::uint8_t stored;
};

TEST(CoveragePlane, CombineKindsQuantiseTheNewValue) {
  const CombineCase cases[] = {
      {1, 0.2f, 0.1f, 51},  // Add
      {2, 0.3f, 0.5f, 0},   // Subtract
      {3, 0.6f, 0.25f, 64}, // Intersect
      {9, 0.6f, 0.25f, 64}, // anything above acts as Intersect
      {0, 0.6f, 0.25f, 64}, // Replace ignores the old mask
  };
  for (const CombineCase &c : cases) {
    SCOPED_TRACE(int{c.kind});
    const raster::Surface old =
        algo::float_plane_to_mask(std::vector<float>{c.old_value}, {0, 0, 1, 1});
    const auto made = algo::float_plane_to_surface(&old, std::vector<float>{c.new_value},
                                                   {0, 0, 1, 1}, algo::MaskCombine{c.kind});
    // Subtracting everything may leave no surface, which counts as 0 here.
    EXPECT_EQ(made ? mask_byte(*made, 0, 0) : 0, c.stored);
  }
}

TEST(CoveragePlane, ShortPlaneReadsZeroPastItsEnd) {
  // One value for three pixels: the missing ones count as 0, and nothing is read past the end of
  // the plane.
  const raster::Surface mask = algo::float_plane_to_mask(std::vector<float>{1.0f}, {0, 0, 3, 1});
  EXPECT_EQ(mask_byte(mask, 0, 0), 255);
  EXPECT_EQ(mask_byte(mask, 1, 0), 0);
}

TEST(FloatImageRead, EdgesRepeatOutsideTheBounds) {
  raster::Surface grey = raster::new_surface({ColorMode::Grayscale, SampleFormat::F32, false});
  // A pixel's value is y x 10 + x, so each result tells which pixel it was read from.
  std::vector<float> ramp(100);
  for (std::size_t i = 0; i < ramp.size(); ++i)
    ramp[i] = static_cast<float>(i);
  raster::write_rect_f32(grey, {0, 0, 10, 10}, ramp);
  const algo::FloatImage left = algo::read_float_image_clamped(grey, {-2, 0, 3, 1}, {0, 0, 10, 10});
  EXPECT_EQ(left.rect, (geom::IntRect{-2, 0, 3, 1}));
  // Columns -2 and -1 repeat column 0, and the returned rect stays the one asked for, not the part
  // inside the bounds.
  EXPECT_THAT(left.data, ElementsAre(0, 0, 0, 1, 2));
  const algo::FloatImage corner =
      algo::read_float_image_clamped(grey, {9, 9, 11, 11}, {0, 0, 10, 10});
  EXPECT_THAT(corner.data, ElementsAre(99, 99, 99, 99));
  // Wholly outside: the surface is read as it is (its default pixel).
  const algo::FloatImage outside =
      algo::read_float_image_clamped(grey, {20, 20, 22, 21}, {0, 0, 10, 10});
  // Repeating the edge would have given 99 twice, the value of the nearest corner.
  EXPECT_THAT(outside.data, ElementsAre(0, 0));
}

} // namespace
