/*
 * Tests the coverage maps behind shadows, glows and satin on a small square shape. Each test
 * builds a shape map, passes it with effect settings to shadow_map, glow_map or satin_map, and
 * compares the result with a shifted, grown or otherwise computed copy of the shape. The final
 * test checks the rounding of the light offset alone.
 */
#include "compose/distance_field.hpp"
#include "compose/map_ops.hpp"
#include "compose/shadow_glow_satin.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose::effects {
namespace {

// Side length of the test maps and the row stride that square and at use to index them.
constexpr std::uint64_t kS = 40;

// A square covering [lo, hi) in both axes, with an anti-aliased column of 0.5 on its left edge.
Map square(std::uint64_t lo = 12, std::uint64_t hi = 28, bool soft_edge = true) {
  Map m{std::vector<float>(kS * kS, 0.0f), kS, kS};
  for (std::uint64_t y = lo; y < hi; ++y)
    for (std::uint64_t x = lo; x < hi; ++x)
      m.values[y * kS + x] = (soft_edge && x == lo) ? 0.5f : 1.0f;
  return m;
}

doc::Shadow plain_shadow() {
  doc::Shadow s;
  s.angle = 90;
  return s;
}

float at(const Map &m, std::uint64_t x, std::uint64_t y) { return m.values[y * kS + x]; }

TEST(ShadowMap, ZeroShadowIsTheShapeAndDistanceMovesItAwayFromTheLight) {
  const Map shape = square();
  EXPECT_EQ(shadow_map(shape, plain_shadow(), 0, false, {}), shape);
  doc::Shadow moved = plain_shadow();
  // Rows 12..27 move down to 17..32, so row 16 is just empty and row 17 is the first full one.
  moved.distance = 5;
  const Map down = shadow_map(shape, moved, 0, false, {});
  EXPECT_EQ(down, shape.shifted(0, 5, 0));
  EXPECT_EQ(at(down, 20, 16), 0.0f);
  EXPECT_EQ(at(down, 20, 17), 1.0f);
  // The global light replaces the angle: 180 degrees moves right.
  moved.use_global_light = true;
  EXPECT_EQ(shadow_map(shape, moved, 180, false, {}), shape.shifted(5, 0, 0));
}

TEST(ShadowMap, InnerShadowWithoutSizeLivesOnTheEdgeOnly) {
  const Map shape = square();
  const Map inner = shadow_map(shape, plain_shadow(), 0, true, {});
  for (std::size_t i = 0; i < shape.values.size(); ++i)
    EXPECT_FLOAT_EQ(inner.values[i], (1 - shape.values[i]) * shape.values[i]);
  EXPECT_FLOAT_EQ(at(inner, 12, 20), 0.25f);
}

TEST(ShadowMap, FullSpreadIsAHardGrowthAndEndlessSizeIsNotBlurred) {
  const Map shape = square(12, 28, false);
  doc::Shadow hard = plain_shadow();
  hard.size = 3;
  hard.spread = 1;
  const Map grown = shadow_map(shape, hard, 0, false, {});
  // The left edge at column 12 grows by 3 to column 9 at full strength, and column 8 stays empty
  // with no soft ramp between.
  EXPECT_EQ(at(grown, 9, 20), 1.0f);
  EXPECT_EQ(at(grown, 8, 20), 0.0f);
  EXPECT_EQ(grown, dilate(shape, 3)); // no blur after the growth
  // A size that is not finite must fall back to the unblurred shape.
  for (const float size : {INFINITY, NAN}) {
    doc::Shadow endless = plain_shadow();
    endless.size = size;
    EXPECT_EQ(shadow_map(shape, endless, 0, false, {}), shape);
  }
}

TEST(ShadowMap, NoiseNeverAddsCoverage) {
  const Map shape = square();
  doc::Shadow noisy = plain_shadow();
  noisy.size = 4;
  noisy.noise = 1;
  doc::Shadow quiet = noisy;
  quiet.noise = 0;
  const Map a = shadow_map(shape, noisy, 0, false, {3, 4});
  const Map b = shadow_map(shape, quiet, 0, false, {3, 4});
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (b.values[i] <= 0.0f) {
      EXPECT_EQ(a.values[i], b.values[i]);
    }
  // Guards the loop above, which would also pass if the noise had no effect at all.
  EXPECT_NE(a, b);
}

TEST(GlowMap, PreciseOuterGlowFallsOffOverSizePlusOne) {
  const Map shape = square(12, 28, false);
  doc::Glow glow;
  glow.technique = doc::GlowTechnique::Precise;
  glow.size = 10;
  glow.range = 1;
  const Map m = glow_map(shape, glow, false, {});
  const auto d = outer_distance_field(shape, false);
  for (std::size_t i = 0; i < d.size(); ++i) {
    // Outside the shape the glow falls linearly over size + 1 = 11 pixels. Next to the edge d is
    // 0.5, giving 0.5 x (1 - 1/11), about 0.455; at column 1 d is 10.5, and 1 - 11/11 reaches
    // zero.
    const float expected =
        shape.values[i] > 0 ? 1.0f : 0.5f * std::clamp(1 - (d[i] + 0.5f) / 11, 0.0f, 1.0f);
    EXPECT_NEAR(m.values[i], expected, 1e-5f) << i;
  }
  EXPECT_EQ(at(m, 1, 20), 0.0f); // d = 10.5
}

TEST(GlowMap, InnerGlowCentreIsTheComplementOfEdge) {
  const Map shape = square(12, 28, false);
  doc::Glow glow;
  glow.size = 6;
  glow.range = 1;
  glow.source = doc::GlowSource::Edge;
  const Map edge = glow_map(shape, glow, true, {});
  glow.source = doc::GlowSource::Center;
  const Map centre = glow_map(shape, glow, true, {});
  // Makes sure the edge glow really varies across the shape before its complement is compared.
  EXPECT_GT(at(edge, 12, 20), at(edge, 20, 20));
  for (std::size_t i = 0; i < shape.values.size(); ++i) {
    if (shape.values[i] == 1.0f) {
      EXPECT_NEAR(centre.values[i], 1 - edge.values[i], 1e-6f);
    } else {
      EXPECT_EQ(centre.values[i], 0.0f);
    }
  }
}

TEST(SatinMap, LivesNearTheEdgesAndInvertFillsTheInside) {
  const Map shape = square(8, 32, false);
  doc::Satin satin;
  satin.angle = 0;
  const Map m = satin_map(shape, satin);
  EXPECT_EQ(at(m, 20, 20), 0.0f);
  EXPECT_EQ(at(m, 2, 20), 0.0f);
  // At the edge column one sample lands inside the shape and the other outside, and their
  // difference is 1. At columns 20 and 2 both samples agree, which gives 0.
  EXPECT_EQ(at(m, 8, 20), 1.0f); // one pixel each way along the angle
  satin.invert = true;
  const Map inv = satin_map(shape, satin);
  EXPECT_EQ(at(inv, 20, 20), 1.0f);
  // Inversion stays within the shape, so the outside does not turn to 1.
  EXPECT_EQ(at(inv, 2, 20), 0.0f);
}

TEST(LightOffset, RoundsAwayFromTheLight) {
  const PixelOffset o = light_offset(120, 10);
  // cos 120° x 10 is -5 and sin 120° x 10 is about 8.66, so the offset is 5 to the right and,
  // rounded, 9 down.
  EXPECT_EQ(o.dx, 5.0f);
  EXPECT_EQ(o.dy, 9.0f);
  // The cosine of 90° is not exactly zero in floating point; rounding makes this exact comparison
  // hold.
  EXPECT_EQ(light_offset(90, 5).dx, 0.0f);
  EXPECT_EQ(light_offset(90, 5).dy, 5.0f);
}

} // namespace
} // namespace compose::effects
