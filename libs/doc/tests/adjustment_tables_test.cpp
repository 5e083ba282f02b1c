#include "doc/adjustment_tables.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using doc::CurvePoint;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

void expect_identity(const std::array<float, 256> &table) {
  for (std::size_t k = 0; k < 256; ++k)
    EXPECT_FLOAT_EQ(table[k], static_cast<float>(k) / 255.0f) << k;
  EXPECT_EQ(table[255], 1.0f);
}

TEST(PointCurveTable, TooFewUsablePointsGiveTheIdentity) {
  expect_identity(doc::point_curve_table({}));
  const std::vector<CurvePoint> one{{0.5f, 0.2f}};
  expect_identity(doc::point_curve_table(one));
  const std::vector<CurvePoint> broken{{kNan, 0.2f}, {0.5f, kNan}, {0.1f, INFINITY}};
  expect_identity(doc::point_curve_table(broken));
}

TEST(PointCurveTable, OrderOfPointsDoesNotMatter) {
  const std::vector<CurvePoint> sorted{{0, 0.1f}, {0.5f, 0.8f}, {1, 0.9f}};
  const std::vector<CurvePoint> shuffled{{1, 0.9f}, {0, 0.1f}, {0.5f, 0.8f}};
  EXPECT_EQ(doc::point_curve_table(sorted), doc::point_curve_table(shuffled));
  const auto table = doc::point_curve_table(sorted);
  EXPECT_FLOAT_EQ(table[0], 0.1f);
  EXPECT_NEAR(table[51], 0.1f + 0.2f / 0.5f * 0.7f, 1e-6); // x = 0.2, linear in the first span
}

TEST(PointCurveTable, EndsAreFlatAndOutputsClamped) {
  const std::vector<CurvePoint> points{{0.25f, -0.5f}, {0.75f, 1.5f}};
  const auto table = doc::point_curve_table(points);
  EXPECT_EQ(table[0], 0.0f);   // before the first point: its output, clamped
  EXPECT_EQ(table[255], 1.0f); // after the last point: its output, clamped
  EXPECT_NEAR(table[128], std::clamp(-0.5f + (128 / 255.0f - 0.25f) * 4.0f, 0.0f, 1.0f), 1e-6);
}

TEST(PointCurveTable, EqualInputsMakeAStep) {
  const std::vector<CurvePoint> points{{0, 0}, {0.5f, 0.2f}, {0.5f, 0.9f}, {1, 1}};
  const auto table = doc::point_curve_table(points);
  const float below = 127 / 255.0f, above = 128 / 255.0f;
  EXPECT_NEAR(table[127], below * 0.4f, 1e-6); // on the segment ending at (0.5, 0.2)
  EXPECT_NEAR(table[128], 0.9f + (above - 0.5f) * 0.2f, 1e-6); // on the one from (0.5, 0.9)
}

TEST(PencilCurvePoints, FillsMissingAndNonFiniteValuesFromThePrevious) {
  const auto empty = doc::pencil_curve_points({});
  ASSERT_EQ(empty.size(), 256u);
  for (std::size_t k = 0; k < 256; ++k) {
    EXPECT_FLOAT_EQ(empty[k].input, static_cast<float>(k) / 255.0f);
    EXPECT_EQ(empty[k].output, 0.0f);
  }
  std::vector<float> drawn(256);
  for (std::size_t k = 0; k < 256; ++k)
    drawn[k] = static_cast<float>(k) / 200.0f; // above 1 from k = 201
  drawn[10] = kNan;
  const auto points = doc::pencil_curve_points(drawn);
  EXPECT_EQ(points[10].output, points[9].output);
  EXPECT_EQ(points[9].output, 9 / 200.0f);
  EXPECT_EQ(points[255].output, 1.0f);
  const std::vector<float> shorter{0.3f, 0.6f};
  EXPECT_EQ(doc::pencil_curve_points(shorter)[200].output, 0.6f);
}

struct HueCase {
  std::array<float, 4> in, out;
};
void PrintTo(const HueCase &c, std::ostream *os) {
  *os << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
}

class NormalizeHueRange : public testing::TestWithParam<HueCase> {};

TEST_P(NormalizeHueRange, Normalises) {
  const auto got = doc::normalize_hue_range(GetParam().in);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(got[i], GetParam().out[i], 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeHueRange,
                         testing::Values(HueCase{{-45, -15, 15, 45}, {-45, -15, 15, 45}},
                                         HueCase{{315, 345, 375, 405}, {-45, -15, 15, 45}},
                                         HueCase{{350, 10, 30, 20}, {-10, 10, 30, 349}},
                                         HueCase{{195, 225, 255, 285}, {195, 225, 255, 285}},
                                         HueCase{{0, kNan, 1, 2}, {-45, -15, 15, 45}},
                                         HueCase{{INFINITY, 0, 1, 2}, {-45, -15, 15, 45}}));

TEST(LevelsTable, IdentityGivesTheInputAndNoPowerAtGammaOne) {
  const doc::LevelsChannel id;
  const auto table = doc::levels_table(id, id, 0, 4096);
  ASSERT_EQ(table.size(), 4096u);
  for (std::uint32_t i = 0; i < 4096; i += 7)
    EXPECT_EQ(table[i], static_cast<float>(i) / 4095.0f);
  EXPECT_EQ(table[4095], 1.0f);
}

TEST(LevelsTable, ChannelThenMasterThenClamp) {
  doc::LevelsChannel channel{0.2f, 0.6f, 1, 0, 1};
  doc::LevelsChannel master{0, 1, 2, 0, 0.5f};
  const auto table = doc::levels_table(channel, master, 0, 4096);
  const float v = 2048 / 4095.0f;
  const float t = (v - 0.2f) / 0.4f;
  EXPECT_NEAR(table[2048], std::sqrt(t) * 0.5f, 1e-5);
  EXPECT_EQ(table[0], 0.0f); // (0 - 0.2) / 0.4 is negative; the sign-kept power stays negative
  EXPECT_EQ(doc::levels_table(channel, master, 10, 12).size(), 2u);
  EXPECT_TRUE(doc::levels_table(channel, master, 12, 10).empty());
}

TEST(LevelsTable, EqualBlackAndWhiteDoNotDivideByZero) {
  const doc::LevelsChannel flat{0.5f, 0.5f, 1, 0, 1};
  const auto table = doc::levels_table(flat, doc::LevelsChannel{}, 0, 4096);
  // A hard step at the black point: just below it is black, just above it white.
  EXPECT_EQ(table[2047], 0.0f);
  EXPECT_EQ(table[2048], 1.0f);
  EXPECT_EQ(table[4095], 1.0f);
}

TEST(AdjustmentDefaults, HueRangesStartAtTheStandardBounds) {
  const doc::HueSaturation hs;
  EXPECT_EQ(hs.ranges[0].bounds, (std::array<float, 4>{-45, -15, 15, 45}));
  EXPECT_EQ(hs.ranges[5].bounds, (std::array<float, 4>{255, 285, 315, 345}));
  EXPECT_EQ(doc::Adjustment{}.index(), 0u);
  EXPECT_EQ(doc::Adjustment{doc::UnsupportedAdjustment{}}.index(), 16u);
}

} // namespace
