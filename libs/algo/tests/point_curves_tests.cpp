// The point-curve rules of the camera raw settings: how many points, which coordinates, how far
// apart, and which curve a failure is reported for.

#include "algo/point_curves.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using algo::CurvePoint;

struct PointCurveCase {
  std::vector<CurvePoint> points;
  const char *error; // null: valid
};

TEST(PointCurves, RulesOfOneCurve) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<CurvePoint> sixteen;
  // Sixteen points from (0, 0) to (150, 150) lie ten levels apart, so the count is the one rule
  // this list tests at its limit.
  for (int i = 0; i < 16; ++i)
    sixteen.push_back({float(i * 10), float(i * 10)});
  std::vector<CurvePoint> seventeen = sixteen;
  // The extra point is in range and 100 levels past (150, 150), so the count alone can reject the
  // list.
  seventeen.push_back({250, 250});
  const char *count_error = "at most 16 curve points";
  const char *level_error = "curve coordinates must be finite and in 0..=255";
  const char *order_error = "curve inputs must increase by at least one level";
  const PointCurveCase cases[] = {
      {{{0, 0}, {255, 255}}, nullptr},
      {{{0, 10}, {1, 20}}, nullptr}, // exactly one level apart
      {sixteen, nullptr},
      {{{128, 128}}, "a nonempty curve needs at least two points"},
      {seventeen, count_error},
      {{{0, 0}, {256, 255}}, level_error},
      {{{-0.5f, 0}, {255, 255}}, level_error},
      {{{0, nan}, {255, 255}}, level_error},
      {{{0, 0}, {inf, 255}}, level_error},
      {{{0, 0}, {0.5f, 255}}, order_error},
      {{{100, 0}, {50, 255}}, order_error},
      {{{0, 0}, {300, 0}, {10, 5}}, level_error}, // coordinates are checked before the order
  };
  for (const PointCurveCase &c : cases) {
    const auto curve = algo::tone_curve_from_points(c.points);
    // A result has three outcomes: an error, success without a curve, or success with one. An
    // accepted list must come back with its points unchanged.
    if (c.error == nullptr) {
      ASSERT_TRUE(curve) << curve.error();
      ASSERT_TRUE(curve->has_value());
      EXPECT_EQ((*curve)->points, c.points);
    } else {
      // The error is read only when the result holds one; an unexpected success shows up as
      // "valid" in the failure message.
      EXPECT_EQ(curve ? std::string("valid") : curve.error(), c.error)
          << c.points.size() << " points";
    }
  }
  // No points is valid input that yields no curve: the outer result succeeds and the inner
  // optional is empty.
  const auto none = algo::tone_curve_from_points({});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(PointCurves, FirstFailingCurveIsNamed) {
  const std::vector<CurvePoint> fine = {{0, 0}, {255, 255}};
  const std::vector<CurvePoint> off_range = {{0, 0}, {300, 0}};
  const std::vector<CurvePoint> single = {{5, 5}};
  // Red and Green would both fail, Red on its range and Green on its count, so the expected
  // message shows that the earlier entry is reported. The empty Blue list is valid by itself.
  const algo::NamedPointCurve curves[] = {
      {"pointCurve", fine},
      {"pointCurveRed", off_range},
      {"pointCurveGreen", single},
      {"pointCurveBlue", {}},
  };
  const auto checked = algo::check_point_curves(curves);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "pointCurveRed: curve coordinates must be finite and in 0..=255");
  EXPECT_TRUE(algo::check_point_curves(std::span(curves).first(1)));
  EXPECT_TRUE(algo::check_point_curves({}));
}

} // namespace
