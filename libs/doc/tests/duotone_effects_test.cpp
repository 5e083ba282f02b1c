#include "doc/duotone.hpp"
#include "doc/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DuotoneDisplayColor, NoInksIsWhite) {
  const doc::Duotone none;
  for (float x : {-1.0f, 0.0f, 0.5f, 1.0f})
    EXPECT_EQ(doc::duotone_display_color(none, x), (std::array<float, 3>{1, 1, 1}));
}

TEST(DuotoneDisplayColor, BlackInkWithIdentityCurveIsAGreyRamp) {
  doc::Duotone d{{{"Black", {0, 0, 0}, {}}}, nullptr};
  EXPECT_EQ(doc::duotone_display_color(d, 0), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(doc::duotone_display_color(d, 1), (std::array<float, 3>{1, 1, 1}));
  const auto mid = doc::duotone_display_color(d, 0.25f);
  EXPECT_FLOAT_EQ(mid[0], 0.25f);
  EXPECT_EQ(doc::duotone_display_color(d, -3), doc::duotone_display_color(d, 0));
  EXPECT_EQ(doc::duotone_display_color(d, 7), doc::duotone_display_color(d, 1));
}

TEST(DuotoneDisplayColor, CurvesAreWalkedInStoredOrder) {
  // A single point gives its output everywhere.
  doc::Duotone one{{{"Red", {1, 0, 0}, {{0.5f, 0.5f}}}}, nullptr};
  for (float x : {0.0f, 0.3f, 1.0f}) {
    const auto c = doc::duotone_display_color(one, x);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
  }
  // Equal inputs: the segment width is held at 1e-6, never zero.
  doc::Duotone step{{{"Ink", {0, 0, 0}, {{0, 0}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}}}}, nullptr};
  const auto at_step = doc::duotone_display_color(step, 0.5f); // amount 0.5 lands on point 1
  EXPECT_FLOAT_EQ(at_step[0], 0.8f);
  const auto past = doc::duotone_display_color(step, 0.25f); // amount 0.75 on the last segment
  EXPECT_TRUE(std::isfinite(past[0]));
  EXPECT_NEAR(past[0], 1 - (0.8f + 0.25f * 0.2f / 0.5f), 1e-6);
  // Two inks multiply.
  doc::Duotone two{{{"A", {0.5f, 1, 1}, {}}, {"B", {1, 0.5f, 1}, {}}}, nullptr};
  const auto c = doc::duotone_display_color(two, 0);
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  EXPECT_FLOAT_EQ(c[1], 0.5f);
  EXPECT_FLOAT_EQ(c[2], 1.0f);
}

TEST(EffectEnabled, ReadsTheCommonFlagOrTheBevelFlag) {
  doc::Bevel off;
  off.enabled = false;
  EXPECT_FALSE(doc::effect_enabled(doc::BevelEmboss{off}));
  EXPECT_TRUE(doc::effect_enabled(doc::ColorOverlay{}));
  doc::Satin satin;
  satin.common.enabled = false;
  EXPECT_FALSE(doc::effect_enabled(doc::SatinFx{satin}));
}

} // namespace
