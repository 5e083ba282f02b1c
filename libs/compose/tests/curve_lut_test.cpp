#include "compose/curve_lut.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using doc::CurvePoint;

float at(std::size_t i) { return static_cast<float>(i) / 4095.0f; }

void expect_identity(const std::vector<float> &table) {
  ASSERT_EQ(table.size(), compose::kCurveLutSize);
  for (std::size_t i = 0; i < table.size(); ++i)
    ASSERT_EQ(table[i], at(i)) << i;
}

TEST(CurveLut, FewerThanTwoPointsGiveIdentity) {
  expect_identity(compose::curve_lut({}));
  const std::vector<CurvePoint> one{{0.3f, 0.9f}};
  expect_identity(compose::curve_lut(one));
  // Points within 0.000001 of the one kept before collapse into it.
  const std::vector<CurvePoint> crowded{{0.3f, 0.9f}, {0.3f, 0.1f}, {0.3000005f, 0.5f}};
  expect_identity(compose::curve_lut(crowded));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<CurvePoint> unplaceable{{nan, 0.5f}, {0.5f, 0.5f}};
  expect_identity(compose::curve_lut(unplaceable));
}

TEST(CurveLut, TwoPointsGiveAStraightLineHeldFlatOutside) {
  const std::vector<CurvePoint> points{{0.8f, 0.9f}, {0.2f, 0.1f}}; // unsorted on purpose
  const std::vector<float> table = compose::curve_lut(points);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double x = at(i);
    const double want = x <= 0.2f ? 0.1 : x >= 0.8f ? 0.9 : 0.1 + (x - 0.2f) * 0.8 / 0.6;
    ASSERT_NEAR(table[i], want, 1e-6) << i;
  }
}

TEST(CurveLut, DuplicateInputsKeepTheFirstInStableOrder) {
  const std::vector<CurvePoint> with_dupes{
      {0, 0}, {0.5f, 0.2f}, {1, 1}, {0.5f, 0.9f}, {0.5000004f, 0.7f}};
  const std::vector<CurvePoint> clean{{0, 0}, {0.5f, 0.2f}, {1, 1}};
  EXPECT_EQ(compose::curve_lut(with_dupes), compose::curve_lut(clean));
}

TEST(CurveLut, NaturalCubicSplineThroughThreePoints) {
  // Natural spline through (0, 0), (0.5, 0.8), (1, 1): the second derivative at the middle
  // knot is M1 = -3.6, so the left interval is S(x) = -1.2 x^3 + 1.9 x and the right one is
  // written out from the textbook form below.
  const std::vector<CurvePoint> points{{0, 0}, {0.5f, 0.8f}, {1, 1}};
  const std::vector<float> table = compose::curve_lut(points);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double x = at(i);
    double want;
    if (x <= 0.5f) {
      want = -1.2 * x * x * x + 1.9 * x;
    } else {
      const double a = 1 - x, b = x - 0.5f;
      want = -3.6 * a * a * a / 3 + (0.8f / 0.5 + 3.6 * 0.5 / 6) * a + (1 / 0.5) * b;
    }
    ASSERT_NEAR(table[i], std::clamp(want, 0.0, 1.0), 2e-6) << i;
  }
}

TEST(CurveLut, EntriesAreClampedToUnitRange) {
  // This spline overshoots above 1 between its two top points and below 0 after the last.
  const std::vector<CurvePoint> points{{0, 0}, {0.3f, 1}, {0.6f, 1}, {0.8f, 0}, {1, 0.2f}};
  const std::vector<float> table = compose::curve_lut(points);
  EXPECT_EQ(*std::max_element(table.begin(), table.end()), 1.0f);
  EXPECT_EQ(*std::min_element(table.begin(), table.end()), 0.0f);
  EXPECT_EQ(table[static_cast<std::size_t>(0.45 * 4095)], 1.0f);
}

} // namespace
