#include "cms/tone_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace cms {
namespace {

const ParametricParams kSrgb{2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045, 0, 0};

TEST(ToneCurve, GammaIsOddSymmetricBothWays) {
  const ToneCurve g = curve::Gamma{2.2};
  EXPECT_DOUBLE_EQ(curve_eval(g, -0.5), -std::pow(0.5, 2.2));
  EXPECT_DOUBLE_EQ(curve_eval_inverse(g, -0.25), -std::pow(0.25, 1 / 2.2));
  EXPECT_DOUBLE_EQ(curve_eval_inverse(curve::Gamma{0.0}, 0.3), 0.3);
}

TEST(ToneCurve, TableClampsAndInterpolatesInFloats) {
  const ToneCurve t = curve::Table{{0.0f, 0.1f, 0.4f, 0.8f, 0.9f}};
  EXPECT_FLOAT_EQ(curve_eval(t, 1.0), 0.9f);
  EXPECT_FLOAT_EQ(curve_eval(t, -3.0), 0.0f);
  EXPECT_FLOAT_EQ(curve_eval(t, 7.0), 0.9f);
  EXPECT_FLOAT_EQ(curve_eval(t, 0.375), 0.25f);
  EXPECT_FLOAT_EQ(curve_eval(curve::Table{{0.7f}}, 0.1), 0.7f);
  EXPECT_DOUBLE_EQ(curve_eval(curve::Table{}, 0.1), static_cast<float>(0.1));
  EXPECT_FLOAT_EQ(curve_eval(t, std::nan("")), 0.0f);
}

TEST(ToneCurve, SrgbParametricSegments) {
  const ToneCurve c = curve::Parametric{3, kSrgb};
  EXPECT_DOUBLE_EQ(curve_eval(c, 0.02), 0.02 / 12.92);
  EXPECT_NEAR(curve_eval(c, 0.5), std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-15);
  // b is not 0, so negative inputs are not mirrored.
  EXPECT_DOUBLE_EQ(curve_eval(c, -0.1), -0.1 / 12.92);
  for (double y : {0.0, 0.001, 0.2, 0.9, 1.0})
    EXPECT_NEAR(curve_eval(c, curve_eval_inverse(c, y)), y, 1e-12) << y;
}

TEST(ToneCurve, ParametricTypesForwardAndClosedInverse) {
  const ParametricParams p{2.0, 0.5, 0.1, 0.2, 0.3, 0.05, 0.01};
  struct Case {
    std::uint16_t type;
    double x, y;
  } cases[] = {
      {1, 0.6, std::pow(0.5 * 0.6 + 0.1, 2.0)},
      {1, -0.5, 0.0}, // below -b/a
      {2, 0.6, 0.2 + std::pow(0.4, 2.0)},
      {2, -0.5, 0.2},
      {3, 0.1, 0.02},
      {4, 0.1, 0.2 * 0.1 + 0.01},
      {4, 0.6, std::pow(0.4, 2.0) + 0.05},
      {9, 0.6, std::pow(0.4, 2.0) + 0.05}, // above 4 evaluates as 4
  };
  for (const auto &c : cases) {
    EXPECT_NEAR(parametric_eval(c.type, p, c.x), c.y, 1e-12) << c.type << " at " << c.x;
    if (c.x >= 0.3) {
      const auto inv = parametric_inverse(c.type, p, c.y);
      ASSERT_TRUE(inv.has_value());
      EXPECT_NEAR(*inv, c.x, 1e-12) << c.type;
    }
  }
  EXPECT_FALSE(parametric_inverse(2, {2.0, 0.0, 0, 0, 0, 0, 0}, 0.5).has_value());
  EXPECT_FALSE(parametric_inverse(0, {1e-13, 1, 0, 0, 0, 0, 0}, 0.5).has_value());
  EXPECT_DOUBLE_EQ(*parametric_inverse(3, {2.0, 1.0, 0, 0, 0, 0, 0}, -0.25), -0.5);
  EXPECT_DOUBLE_EQ(*parametric_inverse(4, {2.0, 1.0, 0, 0, 0.5, 0, 0}, 0.1), 0.0); // c = 0
}

TEST(ToneCurve, FlatParametricFallsBackToBisection) {
  const ToneCurve flat = curve::Parametric{1, {2.0, 0.0, 0, 0, 0, 0, 0}};
  EXPECT_DOUBLE_EQ(curve_eval(flat, 0.7), 0.0);
  EXPECT_DOUBLE_EQ(curve_eval_inverse(flat, 0.3), 1.0 - std::ldexp(1.0, -61));
  EXPECT_DOUBLE_EQ(curve_eval_inverse(flat, 0.0), std::ldexp(1.0, -61));
}

TEST(ToneCurve, TableInversionRunsAndBrackets) {
  const std::vector<float> clipped{0, 0, 0.5f, 1, 1};
  EXPECT_FLOAT_EQ(curve_table_invert(clipped, 0.0f), 0.25f);
  EXPECT_FLOAT_EQ(curve_table_invert(clipped, 1.0f), 0.75f);
  EXPECT_FLOAT_EQ(curve_table_invert(clipped, 0.75f), 2.5f / 4);
  const std::vector<float> constant{0.3f, 0.3f, 0.3f};
  EXPECT_FLOAT_EQ(curve_table_invert(constant, 0.2f), 1.0f);
  EXPECT_FLOAT_EQ(curve_table_invert(constant, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(curve_table_invert(constant, 0.4f), 0.0f);
  EXPECT_FLOAT_EQ(curve_table_invert(std::vector<float>{1, 0.5f, 0}, 0.25f), 0.75f);
  EXPECT_FLOAT_EQ(curve_table_invert(std::vector<float>{0.2f, 0.6f}, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(curve_table_invert(std::vector<float>{0.2f}, 0.5f), 0.5f);
  EXPECT_DOUBLE_EQ(curve_eval_inverse(curve::Table{clipped}, 0.75), 2.5 / 4);
}

TEST(ToneCurve, SampleEvaluatesOnEvenGrid) {
  EXPECT_EQ(curve_sample(curve::Identity{}, 3), (std::vector<float>{0.0f, 0.5f, 1.0f}));
  const auto g = curve_sample(curve::Gamma{2.0}, 5);
  EXPECT_FLOAT_EQ(g[1], 0.0625f);
}

} // namespace
} // namespace cms
