/*
 * Checks the radius maps and spin angle tables as plain numbers, with no image involved. The map
 * tests build a shape already in pixels, ask for one row or column of radii and compare single
 * entries with hand-worked values. Raw iris settings pass through prepare_iris first, which turns
 * them into pixels and limits them.
 */
#include "algo/blur_gallery_maps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TiltShiftMap, HorizontalBandWithSmoothTransition) {
  // theta = 0: the distance is |y + 0.5 - cy| / scale.
  const algo::FocusLine line{0, 50.5f, 0, 1, 1, 20, 10, 30};
  const std::vector<float> r = algo::tilt_shift_radius_map({0, 0, 1, 100}, 0, 100, line, 100);
  EXPECT_EQ(r[50], 0.0f);
  EXPECT_EQ(r[60], 0.0f);
  // Row 70 lies 20 from the line, midway between 10 and 30, so it gets half of the full radius 20.
  EXPECT_FLOAT_EQ(r[70], 10.0f);
  EXPECT_FLOAT_EQ(r[80], 20.0f);
  EXPECT_FLOAT_EQ(r[99], 20.0f);
  // Rows 90 and 91 would both get 20; the last argument caps them at 5.
  const std::vector<float> capped = algo::tilt_shift_radius_map({0, 0, 1, 100}, 90, 92, line, 5);
  EXPECT_THAT(capped, ::testing::ElementsAre(5.0f, 5.0f));
}

TEST(IrisMap, FeatherEdgesAndOverlaps) {
  const algo::IrisShape iris{50.5f, 50.5f, 40, 40, 0, 1, 2, 0.5f, 30};
  // g = 0.75 at 30 pixels from the centre: smoothstep(0.5) = half the radius.
  const std::vector<float> row =
      algo::iris_radius_map({0, 50, 100, 51}, 0, 100, std::vector{iris}, 1000);
  EXPECT_FLOAT_EQ(row[50], 0.0f);
  EXPECT_FLOAT_EQ(row[80], 15.0f);
  EXPECT_FLOAT_EQ(row[95], 30.0f);
  const algo::IrisShape small{50, 50, 10, 10, 0, 1, 2, 0.5f, 8};
  const std::vector<float> both =
      algo::iris_radius_map({0, 50, 100, 51}, 0, 100, std::vector{iris, small}, 1000);
  EXPECT_FLOAT_EQ(both[95], 8.0f); // outside both: the smaller full radius
  EXPECT_THAT(algo::iris_radius_map({0, 0, 3, 1}, 0, 3, std::vector<algo::IrisShape>{}, 7),
              ::testing::Each(7.0f));
  // A raw spot measured against the bounds.
  const algo::IrisShape prepared =
      algo::prepare_iris({0.5f, 0.25f, 0.2f, 0.1f, 90, 100, 2, 600}, {0, 0, 400, 200});
  // The centre scales with the side along its axis, but rx with the 200 pixel height: 0.2 x 200 =
  // 40.
  EXPECT_FLOAT_EQ(prepared.cx, 200);
  EXPECT_FLOAT_EQ(prepared.cy, 50);
  EXPECT_FLOAT_EQ(prepared.rx, 40);
  EXPECT_FLOAT_EQ(prepared.exponent, 8);
  EXPECT_FLOAT_EQ(prepared.feather, 0.999f);
  EXPECT_FLOAT_EQ(prepared.max_radius, 300);
}

TEST(SpinTables, RunsSpreadOverTheBlurAngle) {
  const auto tables = algo::spin_angle_tables({90, 400});
  ASSERT_TRUE(tables);
  ASSERT_EQ((*tables)[0].size(), 2079u);
  // Runs of n angles lie end to end from n = 2, so run n starts at n(n - 1)/2 - 1: run 3 at entry
  // 2, and runs 2 to 64 fill 2079 entries. An entry is (sine, cosine), here for -45, 0 and 45
  // degrees.
  const std::size_t run3 = 3 * 2 / 2 - 1;
  EXPECT_NEAR((*tables)[0][run3][0], -std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR((*tables)[0][run3 + 1][0], 0.0f, 1e-7);
  EXPECT_NEAR((*tables)[0][run3 + 2][1], std::sqrt(0.5f), 1e-6);
  // 400 degrees is cut to a full turn, hence the same table as for 360.
  EXPECT_EQ((*tables)[1], *algo::spin_angle_tables({360}).value().begin());
  EXPECT_FALSE(algo::spin_angle_tables(std::vector<float>(121, 10)));
}

} // namespace
