#include "compose/pattern_sample.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

// 2 x 2 tile: opaque red, half-transparent green (premultiplied), transparent, opaque blue.
Tile checker() { return {{{1, 0, 0, 1}, {0, 0.5f, 0, 0.5f}, {0, 0, 0, 0}, {0, 0, 1, 1}}, 2, 2}; }

TEST(PatternSample, TexelCentresGiveStraightColours) {
  const Tile t = checker();
  EXPECT_EQ(pattern_sample(t, 0.5, 0.5), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(pattern_sample(t, 1.5, 0.5), (std::array<float, 4>{0, 1, 0, 0.5f}));
  EXPECT_EQ(pattern_sample(t, 0.5, 1.5), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(PatternSample, WrapsInBothDirectionsIncludingNegative) {
  const Tile t = checker();
  EXPECT_EQ(pattern_sample(t, 2.5, 2.5), pattern_sample(t, 0.5, 0.5));
  EXPECT_EQ(pattern_sample(t, -0.5, -0.5), pattern_sample(t, 1.5, 1.5));
  EXPECT_EQ(pattern_sample(t, -1e7 + 0.5, 4e6 + 1.5), pattern_sample(t, 0.5, 1.5));
}

TEST(PatternSample, InterpolatesPremultipliedBetweenTexels) {
  const Tile t = checker();
  // Halfway between red (a 1) and the half-transparent green: premultiplied mean, unpremultiplied.
  const auto s = pattern_sample(t, 1.0, 0.5);
  EXPECT_FLOAT_EQ(s[3], 0.75f);
  EXPECT_FLOAT_EQ(s[0], 0.5f / 0.75f);
  EXPECT_FLOAT_EQ(s[1], 0.25f / 0.75f);
}

TEST(PatternSample, DegenerateInputsGiveTransparent) {
  EXPECT_EQ(pattern_sample(Tile{}, 1, 1), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pattern_sample(checker(), NAN, 1), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pattern_sample(checker(), 1, INFINITY), (std::array<float, 4>{0, 0, 0, 0}));
}

} // namespace
} // namespace compose
