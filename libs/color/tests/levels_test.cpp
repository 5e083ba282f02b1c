#include "color/levels.hpp"
#include "color/levels_contrast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using color::LevelsChannel;
using color::LevelsParams;

struct MapCase {
  LevelsChannel record;
  float in, want;
};

void PrintTo(const MapCase &c, std::ostream *os) {
  const LevelsChannel &r = c.record;
  *os << "(" << r.in_black << ", " << r.in_white << ", " << r.gamma << ", " << r.out_black << ", "
      << r.out_white << ") at " << c.in;
}

class LevelsMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(LevelsMap, MapsOneValue) {
  EXPECT_NEAR(color::levels_map(GetParam().record, GetParam().in), GetParam().want, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Records, LevelsMap,
    ::testing::Values(MapCase{{0.2f, 0.8f, 1, 0, 1}, 0.2f, 0},
                      MapCase{{0.2f, 0.8f, 1, 0, 1}, 0.5f, 0.5f},
                      MapCase{{0.2f, 0.8f, 1, 0, 1}, 0.8f, 1},
                      MapCase{{0.2f, 0.8f, 1, 0, 1}, 0.9f, 1.1666667f}, // not clamped
                      MapCase{{0, 1, 2, 0, 1}, 0.25f, 0.5f},
                      MapCase{{0, 1, 0, 0, 1}, 0.5f, std::pow(0.5f, 100.0f)}, // gamma 0 -> 0.01
                      MapCase{{0.5f, 1.5f, 2, 0, 1}, 0.25f, -0.5f}, // t = -0.25 keeps its sign
                      MapCase{{0, 1, 1, 0.2f, 0.6f}, 0.5f, 0.4f}));

TEST(LevelsMap, EmptyInputRangeDividesByOneMillionth) {
  EXPECT_FLOAT_EQ(color::levels_map({0.5f, 0.5f, 1, 0, 1}, 0.25f), -0.25f / 0.000001f);
  EXPECT_FLOAT_EQ(color::levels_map({0.5f, 0.4f, 1, 0, 1}, 0.75f), 0.25f / 0.000001f);
}

TEST(LevelsMap, NanStaysNan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(color::levels_map({0, 1, 2, 0, 1}, nan)));
  EXPECT_TRUE(std::isfinite(color::levels_map({0, 1, nan, 0, 1}, 0.5f)));
}

TEST(LevelsIdentityFlags, ExactComparison) {
  const auto flags = color::levels_identity_flags(
      {LevelsChannel{}, LevelsChannel{0, 1, 1, 0, 0.9999999f}, LevelsChannel{0, 1, 1.0f, 0, 1}});
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[1]);
  EXPECT_TRUE(flags[2]);
}

TEST(ApplyLevels, ChannelRecordThenMaster) {
  LevelsParams p;
  p.channels[0] = {0, 0.5f, 1, 0, 1};
  p.channel_identity = {false, true, true};
  p.master = {0, 1, 1, 0, 0.5f};
  p.master_identity = false;
  std::vector<float> px{0.25f, 0.25f, 0.25f, 1, 0.8f, 0.1f, 0.2f, 0, 0.8f, 0.1f, 0.2f, 0.5f};
  color::apply_levels_rgba(px, p);
  // Red: 0.25 -> 0.5 -> 0.25. Green and blue: master only.
  EXPECT_FLOAT_EQ(px[0], 0.25f);
  EXPECT_FLOAT_EQ(px[1], 0.125f);
  EXPECT_FLOAT_EQ(px[2], 0.125f);
  EXPECT_EQ(px[3], 1);
  // Alpha 0 keeps its colour; alpha is never written.
  EXPECT_EQ((std::vector<float>(px.begin() + 4, px.begin() + 8)),
            (std::vector<float>{0.8f, 0.1f, 0.2f, 0}));
  EXPECT_FLOAT_EQ(px[8], 0.8f); // 0.8 -> 1.6 -> 0.8
  EXPECT_EQ(px[11], 0.5f);
}

TEST(ApplyLevels, AllFlagsSetChangesNothing) {
  LevelsParams p;
  p.master = {0.1f, 0.2f, 3, 0.4f, 0.5f}; // ignored: flagged identity
  std::vector<float> px{0.3f, 0.6f, 0.9f, 1};
  const auto before = px;
  color::apply_levels_rgba(px, p);
  EXPECT_EQ(px, before);
}

TEST(ApplyLevels, BandsCoverLargeBuffers) {
  LevelsParams p;
  p.master = {0, 1, 1, 0, 0.5f};
  p.master_identity = false;
  const std::size_t n = 3 * 16384 + 7;
  std::vector<float> px(4 * n, 1.0f);
  px[4 * (n - 1) + 3] = -1; // last pixel hidden
  color::apply_levels_rgba(px, p);
  for (std::size_t i = 0; i + 1 < n; ++i)
    ASSERT_EQ(px[4 * i + 1], 0.5f) << i;
  EXPECT_EQ(px[4 * (n - 1)], 1.0f);
}

TEST(ContrastPivot, ClampsToUnitRange) {
  std::vector<float> px{1, 0.25f, 128.0f / 255, 1, 0.3f, 0.3f, 0.3f, 0};
  color::contrast_pivot_rgba(px, 0, 128.0f / 255, 2, 0);
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 0);
  EXPECT_FLOAT_EQ(px[2], 128.0f / 255);
  EXPECT_EQ((std::vector<float>(px.begin() + 4, px.end())),
            (std::vector<float>{0.3f, 0.3f, 0.3f, 0}));

  std::vector<float> flat{0.1f, 0.9f, 0.5f, 1};
  color::contrast_pivot_rgba(flat, 0.2f, 0.4f, 0, 0.8f); // gain 0: pivot + shift, clamped
  EXPECT_EQ(flat, (std::vector<float>{1, 1, 1, 1}));
}

TEST(ContrastMid, DoesNotClamp) {
  std::vector<float> px{1, 0.498039216f, 0, 1};
  color::contrast_mid_rgba(px, 0, 2, 0);
  EXPECT_NEAR(px[0], 1.50196f, 1e-5f);
  EXPECT_FLOAT_EQ(px[1], color::kContrastMidPoint);
  EXPECT_NEAR(px[2], -0.49804f, 1e-5f);

  std::vector<float> flat{0.1f, 0.9f, 0.5f, 1};
  color::contrast_mid_rgba(flat, 0.3f, 0, 0.25f);
  for (int k = 0; k < 3; ++k)
    EXPECT_FLOAT_EQ(flat[k], color::kContrastMidPoint + 0.25f);
  // Offset goes in before the gain.
  std::vector<float> shifted{0.4f, 0, 0, 1};
  color::contrast_mid_rgba(shifted, 0.1f, 3, 0);
  EXPECT_NEAR(shifted[0], (0.5f - 0.498039216f) * 3 + 0.498039216f, 1e-6f);
}

TEST(RgbaKernels, NanAlphaCountsAsVisible) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> px{0.25f, 0.25f, 0.25f, nan, 0.25f, 0.25f, 0.25f, -0.5f};
  color::contrast_mid_rgba(px, 0.25f, 1, 0);
  EXPECT_FLOAT_EQ(px[0], 0.5f);
  EXPECT_TRUE(std::isnan(px[3]));
  EXPECT_EQ(px[4], 0.25f);
  EXPECT_EQ(px[7], -0.5f);
}

TEST(RgbaKernelsDeathTest, RefusesPartialPixel) {
  std::vector<float> px(6, 0.5f);
  EXPECT_DEATH(color::contrast_mid_rgba(px, 0, 1, 0), "multiple of 4");
}

} // namespace
