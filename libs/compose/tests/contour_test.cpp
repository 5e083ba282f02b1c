#include "compose/contour.hpp"
#include "compose/curve_lut.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

float x_of(std::size_t i) { return static_cast<float>(i) / 4095.0f; }

doc::Contour custom(std::vector<doc::CurvePoint> points, std::vector<bool> corners = {}) {
  return doc::CustomContour{"test", std::move(points), std::move(corners)};
}

const std::vector<doc::CurvePoint> kTent = {{0, 0}, {0.5f, 1}, {1, 0}};

TEST(ContourLut, IdentityWithOrWithoutCorners) {
  const std::vector<doc::CurvePoint> line = {{0, 0}, {1, 1}};
  for (const std::vector<bool> &corners :
       {std::vector<bool>{}, std::vector<bool>{true, true}, std::vector<bool>{true}}) {
    const auto table = contour_lut(line, corners);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->size(), kLutSize);
    for (std::size_t i = 0; i < kLutSize; i += 91)
      EXPECT_NEAR((*table)[i], x_of(i), 1e-5f) << i;
  }
}

TEST(ContourLut, CornerMakesATentAndSmoothPassDoesNot) {
  const auto tent = contour_lut(kTent, {false, true, false});
  ASSERT_TRUE(tent.has_value());
  for (std::size_t i = 0; i < kLutSize; i += 37) {
    const float x = x_of(i);
    EXPECT_NEAR((*tent)[i], x <= 0.5f ? 2 * x : 2 - 2 * x, 1e-4f) << i;
  }
  const auto smooth = contour_lut(kTent, {});
  EXPECT_EQ(*smooth, curve_lut(kTent));
  // The smooth spline bulges above the tent near the peak (clamped at 1).
  EXPECT_GT((*smooth)[1024], (*tent)[1024]);
  for (float v : *smooth)
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(ContourLut, NearDuplicatesCollapseAndSinglePointIsIdentity) {
  const std::vector<doc::CurvePoint> dup = {{0, 0}, {0.3f, 0.9f}, {0.3000005f, 0.1f}, {1, 1}};
  const auto with_corner = contour_lut(dup, {false, true, false, false});
  const auto without_second =
      contour_lut(std::vector<doc::CurvePoint>{{0, 0}, {0.3f, 0.9f}, {1, 1}}, {false, true, false});
  EXPECT_EQ(*with_corner, *without_second);
  const auto single = contour_lut(std::vector<doc::CurvePoint>{{0.4f, 0.7f}}, {true});
  for (std::size_t i = 0; i < kLutSize; i += 101)
    EXPECT_NEAR((*single)[i], x_of(i), 1e-6f);
}

TEST(ApplyContour, LinearLeavesTheMapAndCustomClamps) {
  const Map map{{-0.5f, 0.25f, 2.0f}, 3, 1};
  EXPECT_EQ(apply_contour(map, doc::LinearContour{}), map);
  const Map tented = apply_contour(map, custom(kTent, {false, true}));
  EXPECT_NEAR(tented.values[0], 0.0f, 1e-6f);
  EXPECT_NEAR(tented.values[1], 0.5f, 1e-3f);
  EXPECT_NEAR(tented.values[2], 0.0f, 1e-6f);
}

TEST(GlowContourLut, RangeCompressesTheTable) {
  const auto half = glow_contour_lut(doc::LinearContour{}, 0.5f);
  ASSERT_TRUE(half.has_value());
  for (std::size_t i = 0; i < kLutSize; i += 53)
    EXPECT_NEAR((*half)[i], std::min(2.0f * x_of(i), 1.0f), 1e-5f) << i;
  EXPECT_FALSE(glow_contour_lut(doc::LinearContour{}, 1.0f).has_value());
  EXPECT_FALSE(glow_contour_lut(doc::LinearContour{}, 0.999f).has_value());
  EXPECT_FALSE(glow_contour_lut(doc::LinearContour{}, NAN).has_value());
  const auto zero = glow_contour_lut(doc::LinearContour{}, 0.0f); // raised to 0.01
  EXPECT_NEAR((*zero)[20], std::min(x_of(20) / 0.01f, 1.0f), 1e-4f);
  EXPECT_EQ((*zero)[100], 1.0f);
}

TEST(SatinContourLut, MirrorsFromTheEnd) {
  EXPECT_FALSE(satin_contour_lut(doc::LinearContour{}).has_value());
  const auto identity = satin_contour_lut(custom({{0, 0}, {1, 1}}));
  for (std::size_t i = 0; i < kLutSize; i += 77)
    EXPECT_NEAR((*identity)[i], x_of(i), 1e-5f);
  const auto tent = satin_contour_lut(custom(kTent, {false, true}));
  const auto plain = contour_lut(kTent, {false, true});
  for (std::size_t i = 0; i < kLutSize; i += 77)
    EXPECT_NEAR((*tent)[i], (*plain)[i], 1e-4f);
}

} // namespace
} // namespace compose
