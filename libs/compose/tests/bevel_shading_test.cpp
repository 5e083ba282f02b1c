/*
 * Checks how a height map and a light direction become highlight and shadow maps, and how inner
 * and outer maps are joined. The maps are only 7 x 5, and the heights are flat or rise evenly, so
 * the surface normal and the expected shading can be worked out by hand. Expected values are read
 * from interior pixels where the empty surroundings would disturb the slope at the border.
 */
#include "compose/bevel_shading.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose::effects {
namespace {

constexpr std::uint64_t kW = 7, kH = 5;

Map filled(float v) { return Map{std::vector<float>(kW * kH, v), kW, kH}; }

// Height rising by `slope` per column.
Map ramp(float slope) {
  Map m = filled(0);
  for (std::uint64_t y = 0; y < kH; ++y)
    for (std::uint64_t x = 0; x < kW; ++x)
      m.values[y * kW + x] = slope * float(x);
  return m;
}

// Unit vector towards the light, from degrees. Rows count downwards, so y is negated: 90 degrees
// at altitude 0 points to the top of the map, and (0, 45) gives about (0.71, 0, 0.71).
std::array<float, 3> light(float angle_deg, float altitude_deg) {
  const float a = angle_deg * 0.017453292f, e = altitude_deg * 0.017453292f;
  return {std::cos(a) * std::cos(e), -std::sin(a) * std::cos(e), std::sin(e)};
}

TEST(ShadeInto, FlatGroundGivesNothing) {
  const Map shape = filled(1);
  for (const float level : {0.0f, 0.6f}) {
    const Map height = filled(level);
    const auto [hi, lo] = shade_into(
        {shape, height, light(120, 30), std::sin(30 * 0.017453292f), 5, false, {height, false}},
        std::nullopt);
    // Outside the map reads as 0, so a raised plateau has slopes on its border only.
    for (std::uint64_t y = 1; y + 1 < kH; ++y)
      for (std::uint64_t x = 1; x + 1 < kW; ++x) {
        EXPECT_EQ(hi.values[y * kW + x], 0.0f);
        EXPECT_EQ(lo.values[y * kW + x], 0.0f);
      }
    // At height 0 there is no step against the surroundings either, so here the border has to be
    // zero as well.
    if (level == 0.0f) {
      EXPECT_EQ(hi.values, std::vector<float>(kW * kH, 0.0f));
      EXPECT_EQ(lo.values, std::vector<float>(kW * kH, 0.0f));
    }
  }
}

TEST(ShadeInto, SlopeFacingTheLightIsFullHighlightAndEdgeOnIsFullShadow) {
  // A coverage of 0.7 shows that the shading is scaled by the shape: full highlight or full shadow
  // reads 0.7, not 1.
  const Map shape = filled(0.7f);
  const float sin45 = std::sin(45 * 0.017453292f);
  // Row 2, column 3 is the middle of the map, so its neighbours all lie on the ramp.
  const std::size_t mid = 2 * kW + 3;
  {
    const Map height = ramp(-1); // normal (1, 0, 1): straight at the light
    const auto [hi, lo] =
        shade_into({shape, height, light(0, 45), sin45, 1, false, {height, false}}, std::nullopt);
    EXPECT_NEAR(hi.values[mid], 0.7f, 1e-5f);
    EXPECT_EQ(lo.values[mid], 0.0f);
  }
  {
    const Map height = ramp(1); // normal (-1, 0, 1): perpendicular to the light, shading 0
    const auto [hi, lo] =
        shade_into({shape, height, light(0, 45), sin45, 1, false, {height, false}}, std::nullopt);
    EXPECT_EQ(hi.values[mid], 0.0f);
    EXPECT_NEAR(lo.values[mid], 0.7f, 1e-5f);
  }
}

// With the light overhead, flat ground already gets the full light of 1. A slope can only turn
// away from it, so it adds shadow and never highlight.
TEST(ShadeInto, LightFromStraightAboveNeverHighlights) {
  const Map shape = filled(1), height = ramp(0.4f);
  const auto [hi, lo] =
      shade_into({shape, height, light(77, 90), 1.0f, 3, false, {height, false}}, std::nullopt);
  for (float v : hi.values)
    EXPECT_EQ(v, 0.0f);
  EXPECT_GT(lo.values[2 * kW + 3], 0.0f);
}

TEST(ShadeInto, OuterShadesOnlyUncoveredBevelPixels) {
  Map shape = filled(0);
  shape.values[2 * kW + 3] = 1.0f; // fully inside: never shaded
  Map test = filled(0);
  // Column 3 passes the bevel test but is fully covered, column 1 passes and is uncovered, and
  // column 5 fails. Only column 1 may be shaded.
  test.values[2 * kW + 3] = test.values[2 * kW + 1] = 0.5f;
  const Map height = ramp(-1);
  const float sin45 = std::sin(45 * 0.017453292f);
  const auto [hi, lo] =
      shade_into({shape, height, light(0, 45), sin45, 1, true, {test, false}}, std::nullopt);
  EXPECT_EQ(hi.values[2 * kW + 3], 0.0f);
  EXPECT_NEAR(hi.values[2 * kW + 1], 1.0f, 1e-5f);
  EXPECT_EQ(hi.values[2 * kW + 5], 0.0f);
  // With the last flag set, pixels beside a bevel pixel count too: the one to its right and the
  // one above it are shaded, while the corner, two rows up, is not.
  const auto [hn, ln] =
      shade_into({shape, height, light(0, 45), sin45, 1, true, {test, true}}, std::nullopt);
  EXPECT_NEAR(hn.values[2 * kW + 2], 1.0f, 1e-5f); // next to a bevel pixel
  EXPECT_NEAR(hn.values[1 * kW + 1], 1.0f, 1e-5f);
  EXPECT_EQ(hn.values[0], 0.0f);
}

TEST(ShadeInto, GlossTableReshapesBothMaps) {
  const Map shape = filled(0.5f), height = ramp(-1);
  // Each entry is 0.25, so any input comes out as 0.25. The shape covers only 0.5 and the result
  // is still 0.25, so the table is applied after the scaling by coverage.
  const Lut zero(kLutSize, 0.25f);
  const auto [hi, lo] = shade_into(
      {shape, height, light(0, 45), std::sin(45 * 0.017453292f), 1, false, {height, false}}, zero);
  for (float v : hi.values)
    EXPECT_EQ(v, 0.25f);
  for (float v : lo.values)
    EXPECT_EQ(v, 0.25f);
}

// The outer map is weighted by 1 - shape and the inner one is added unscaled, so 0.5 gives 0.3 +
// 0.4 = 0.7. At shape 0, and even at 0.001, the inner map is left out, which gives 0.7992 for the
// last pixel.
TEST(JoinInnerOuter, MixesByTheShape) {
  const Map shape{{1.0f, 0.0f, 0.5f, 0.001f}, 4, 1};
  const Map joined = join_inner_outer(shape, Map{{0.3f, 0.3f, 0.3f, 0.3f}, 4, 1},
                                      Map{{0.8f, 0.8f, 0.8f, 0.8f}, 4, 1});
  EXPECT_FLOAT_EQ(joined.values[0], 0.3f);
  EXPECT_FLOAT_EQ(joined.values[1], 0.8f);
  EXPECT_FLOAT_EQ(joined.values[2], 0.3f + 0.5f * 0.8f);
  EXPECT_FLOAT_EQ(joined.values[3], 0.999f * 0.8f);
}

} // namespace
} // namespace compose::effects
