#include "doc/guides.hpp"
#include "doc/mask_coverage.hpp"
#include "doc/measurement.hpp"

#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::FloatEq;

TEST(MaskCoverage, DisabledRevealsAndEmptyRectGivesNothing) {
  auto mask = doc::new_mask();
  mask.enabled = false;
  std::vector<float> out{5, 5};
  doc::mask_coverage(mask, {0, 0, 3, 2}, out);
  EXPECT_THAT(out, ElementsAre(1, 1, 1, 1, 1, 1));
  EXPECT_EQ(doc::mask_value_at(mask, 7, 7), 1.0f);
  mask.enabled = true;
  doc::mask_coverage(mask, {5, 5, 5, 9}, out);
  EXPECT_TRUE(out.empty());
}

TEST(MaskCoverage, DensityWeakensHiddenAreas) {
  auto mask = doc::new_mask();
  mask.density = 0.25f;
  std::vector<float> out;
  doc::mask_coverage(mask, {-300, -300, -290, -298}, out);
  EXPECT_EQ(out.size(), 20u);
  EXPECT_THAT(out, Each(FloatEq(0.75f)));
  EXPECT_FLOAT_EQ(doc::mask_value_at(mask, 1000, -1000), 0.75f);

  // Half density: stored 0 becomes 0.5, stored 1 stays 1.
  const std::vector<float> row{0, 1};
  raster::write_rect_f32(mask.surface, {0, 0, 2, 1}, row);
  mask.density = 0.5f;
  doc::mask_coverage(mask, {0, 0, 2, 1}, out);
  EXPECT_THAT(out, ElementsAre(0.5f, 1.0f));
  EXPECT_EQ(doc::mask_value_at(mask, 0, 0), 0.5f);
  EXPECT_EQ(doc::mask_value_at(mask, 1, 0), 1.0f);
}

TEST(MaskCoverage, KeepsOnlyTheFirstSampleOfWiderSurfaces) {
  doc::Mask mask = doc::new_mask();
  mask.surface = raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U16, true});
  const std::vector<float> pixels{0.2f, 0.9f, 0.6f, 0.1f};
  raster::write_rect_f32(mask.surface, {0, 0, 2, 1}, pixels);
  std::vector<float> out;
  doc::mask_coverage(mask, {0, 0, 2, 1}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0], 0.2f, 1e-4);
  EXPECT_NEAR(out[1], 0.6f, 1e-4);
  EXPECT_NEAR(doc::mask_value_at(mask, 1, 0), 0.6f, 1e-4);
}

TEST(MaskValueAt, NegativeCoordinatesReadTheirOwnTile) {
  auto mask = doc::new_mask_reveal_all();
  const std::vector<float> dark{0.0f};
  raster::write_rect_f32(mask.surface, {-1, -1, 0, 0}, dark);
  EXPECT_EQ(doc::mask_value_at(mask, -1, -1), 0.0f);
  EXPECT_EQ(doc::mask_value_at(mask, 255, 255), 1.0f); // same slot of tile (0, 0): untouched
  EXPECT_EQ(doc::mask_value_at(mask, -2, -1), 1.0f);
}

TEST(GuideColors, FollowTheGuidesByExactPosition) {
  doc::Guides g;
  g.horizontal = {10, 20.5};
  g.vertical = {10};
  doc::set_guide_color(g, false, 10, doc::Rgb8{255, 0, 0});
  doc::set_guide_color(g, true, 10, doc::Rgb8{0, 255, 0});
  doc::set_guide_color(g, false, 20.5, doc::Rgb8{1, 2, 3});
  doc::set_guide_color(g, false, 20.5, doc::Rgb8{4, 5, 6}); // replaces, moves to the end
  EXPECT_EQ(g.colors.size(), 3u);
  EXPECT_EQ(doc::guide_color_at(g, false, 20.5), (doc::Rgb8{4, 5, 6}));
  EXPECT_EQ(doc::guide_color_at(g, true, 10), (doc::Rgb8{0, 255, 0}));
  EXPECT_EQ(doc::guide_color_at(g, true, 20.5), std::nullopt);

  g.horizontal[0] = 11; // the guide moved
  doc::prune_guide_colors(g);
  ASSERT_EQ(g.colors.size(), 2u);
  EXPECT_EQ(g.colors[0].vertical, true);
  EXPECT_EQ(g.colors[1].position, 20.5);

  doc::set_guide_color(g, true, 10, std::nullopt);
  EXPECT_EQ(doc::guide_color_at(g, true, 10), std::nullopt);
  EXPECT_EQ(g.colors.size(), 1u);
}

TEST(MeasurementScale, DefaultIsExactlyOnePixelPerPixel) {
  EXPECT_TRUE(doc::measurement_scale_is_default({}));
  EXPECT_FALSE(doc::measurement_scale_is_default({1, 1, "Pixels"}));
  EXPECT_FALSE(doc::measurement_scale_is_default({1, 2, "pixels"}));
  EXPECT_FALSE(doc::measurement_scale_is_default({0.5, 1, "pixels"}));
}

} // namespace
