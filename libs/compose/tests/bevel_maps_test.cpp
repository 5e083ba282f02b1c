/*
 * Checks the bevel height map, the highlight and shadow maps made from a shape, and the chisel
 * ramp. Most tests use a 40 x 40 square on an empty 60 x 60 map and start from one smooth inner
 * bevel, changing a setting or two so that a difference can be traced to that setting. The chisel
 * test instead passes short rows of distances straight to the ramp function.
 */
#include "compose/bevel_maps.hpp"
#include "compose/map_ops.hpp"

#include "raster/surface.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose::effects {
namespace {

// Side of the square test maps; the rectangle in Fixture spells out the same 60 and has to change
// with it.
constexpr std::uint64_t kS = 60;

// Covers pixels 10 to 49 in both directions, leaving a 10 pixel empty margin for the outer side of
// a bevel.
Map square() {
  Map m{std::vector<float>(kS * kS, 0.0f), kS, kS};
  for (std::uint64_t y = 10; y < 50; ++y)
    for (std::uint64_t x = 10; x < 50; ++x)
      m.values[y * kS + x] = 1.0f;
  return m;
}

doc::Bevel smooth_inner() {
  doc::Bevel b;
  b.style = doc::BevelStyle::InnerBevel;
  b.technique = doc::BevelTechnique::Smooth;
  b.size = 5;
  b.depth = 1;
  b.up = true;
  b.angle = 120;
  b.altitude = 30;
  return b;
}

struct Fixture {
  FxEnv env{nullptr, geom::IntRect{0, 0, 60, 60}, {0, 0}};
  RenderContext context{nullptr, kPreviewTileBudget, color::ColorMode::Rgb};
  // The light is passed as fixed arguments of 120 and 30, matching smooth_inner. A test that edits
  // only b.angle or b.altitude does not change these two.
  BevelMaps run(const Map &shape, const doc::Bevel &b) {
    return bevel_maps(shape, b, 120, 30, env, context);
  }
};

float at(const Map &m, std::uint64_t x, std::uint64_t y) { return m.values[y * kS + x]; }

TEST(BevelMaps, SmoothInnerBevelLightsTheUpperLeftRim) {
  Fixture f;
  const Map shape = square();
  const BevelMaps up = f.run(shape, smooth_inner());
  EXPECT_EQ(up.region, 0);
  // The centre is about 20 pixels from the nearest edge, well past the bevel size of 5, so the
  // height is flat there and neither map gets anything.
  EXPECT_NEAR(at(up.highlight, 30, 30), 0.0f, 1e-6f);
  EXPECT_NEAR(at(up.shadow, 30, 30), 0.0f, 1e-6f);
  // (11, 11) lies one pixel inside the upper left corner and (48, 48) one pixel inside the lower
  // right, so the two rims face opposite ways.
  EXPECT_GT(at(up.highlight, 11, 11), 0.1f);
  EXPECT_EQ(at(up.shadow, 11, 11), 0.0f);
  EXPECT_GT(at(up.shadow, 48, 48), 0.1f);
  EXPECT_EQ(at(up.highlight, 48, 48), 0.0f);
  EXPECT_EQ(at(up.highlight, 5, 5), 0.0f); // outside the shape

  // Turning the bevel downwards swaps the two rims: the upper left is now in shadow and the lower
  // right is lit.
  doc::Bevel down = smooth_inner();
  down.up = false;
  const BevelMaps swapped = f.run(shape, down);
  EXPECT_GT(at(swapped.shadow, 11, 11), 0.1f);
  EXPECT_GT(at(swapped.highlight, 48, 48), 0.1f);
}

TEST(BevelMaps, RegionsAndDegenerateSizes) {
  Fixture f;
  const Map shape = square();
  doc::Bevel b = smooth_inner();
  b.style = doc::BevelStyle::OuterBevel;
  // The region is 0 for inner bevels and also for stroke emboss, 1 for outer bevels and 2 for
  // pillow emboss.
  EXPECT_EQ(f.run(shape, b).region, 1);
  b.style = doc::BevelStyle::PillowEmboss;
  EXPECT_EQ(f.run(shape, b).region, 2);
  b.style = doc::BevelStyle::StrokeEmboss;
  EXPECT_EQ(f.run(shape, b).region, 0);

  // A size of 0.5 or NaN has to behave exactly like size 1, so whole highlight maps are compared.
  doc::Bevel half = smooth_inner(), one = smooth_inner();
  half.size = 0.5f;
  one.size = 1;
  EXPECT_EQ(f.run(shape, half).highlight, f.run(shape, one).highlight);
  doc::Bevel nan_size = smooth_inner();
  nan_size.size = NAN;
  EXPECT_EQ(f.run(shape, nan_size).highlight, f.run(shape, one).highlight);

  doc::Bevel flat = smooth_inner();
  // Zero depth removes all relief, so both maps have to be exactly zero, rims included.
  flat.depth = 0;
  const BevelMaps none = f.run(shape, flat);
  for (std::size_t i = 0; i < none.highlight.values.size(); ++i) {
    ASSERT_EQ(none.highlight.values[i], 0.0f);
    ASSERT_EQ(none.shadow.values[i], 0.0f);
  }
}

TEST(BevelHeight, EmbossBlursByHalfTheSizeAndSoftenBelowOneDoesNothing) {
  Fixture f;
  const Map shape = square();
  doc::Bevel emboss = smooth_inner();
  emboss.style = doc::BevelStyle::Emboss;
  Map expected = shape;
  // Half of the size 5 is 2.5, which is expected to act as a blur radius of 3.
  blur(expected, 3);
  EXPECT_EQ(bevel_height(shape, emboss, f.env, f.context), expected);

  doc::Bevel soft = smooth_inner();
  soft.soften = 0.9f;
  EXPECT_EQ(bevel_height(shape, soft, f.env, f.context),
            bevel_height(shape, smooth_inner(), f.env, f.context));
}

TEST(BevelHeight, MissingTextureAndZeroTextureDepthAddNothing) {
  const color::PixelFormat format{color::ColorMode::Rgb, color::SampleFormat::F32, true};
  doc::Pattern stripes;
  stripes.id = "stripes";
  stripes.width = 2;
  stripes.height = 2;
  stripes.surface = raster::new_surface_filled(format, std::vector<float>{1, 1, 1, 1});
  Fixture f;
  f.env.patterns = std::make_shared<const std::vector<doc::Pattern>>(std::vector{stripes});
  // The context inside the fixture was built without patterns, so this test makes its own from the
  // list that env holds.
  RenderContext context(f.env.patterns, kPreviewTileBudget, color::ColorMode::Rgb);
  const Map shape = square();
  const Map plain = bevel_height(shape, smooth_inner(), f.env, context);

  doc::Bevel missing = smooth_inner();
  missing.texture = doc::BevelTexture{"nope", "nope", 1, 1, false, false, {0, 0}};
  // A texture naming no known pattern is ignored, so the height equals the untextured one bit for
  // bit.
  EXPECT_EQ(bevel_height(shape, missing, f.env, context), plain);
  doc::Bevel zero = smooth_inner();
  zero.texture = doc::BevelTexture{"", "stripes", 1, 0, false, false, {0, 0}};
  EXPECT_EQ(bevel_height(shape, zero, f.env, context), plain);
  // A white opaque texture of depth 1 lifts every pixel by 1 / effective size.
  doc::Bevel lifted = smooth_inner();
  lifted.texture = doc::BevelTexture{"", "stripes", 1, 1, false, false, {0, 0}};
  const Map h = bevel_height(shape, lifted, f.env, context);
  EXPECT_NEAR(h.values[30 * kS + 30] - plain.values[30 * kS + 30], 1.0f / 5.0f, 1e-5f);
  // A negative depth lowers the surface by the same 1 / 5. Pixel 0 lies outside the square, so
  // this also shows that the texture is not limited to the shape.
  lifted.texture->depth = -1;
  EXPECT_NEAR(bevel_height(shape, lifted, f.env, context).values[0] - plain.values[0], -0.2f,
              1e-5f);
}

TEST(BevelChisel, RampsByRegion) {
  // Inner distances 0.5, 1.5, ...; outer -0.5 inside.
  const std::vector<float> din = {-0.5f, 0.5f, 2.5f, 10.0f};
  const std::vector<float> dout = {0.5f, -0.5f, -0.5f, -0.5f};
  std::vector<float> out(4);
  // Size 4 gives a ramp of 5. Inside, the height is (distance + 0.5) / 5, so 0.5 gives 1/5 and 2.5
  // gives 3/5; a distance of 10 stops at 1 and the pixel outside gets 0.
  bevel_chisel_h(0, out, 4, din, dout, {0, 4, false});
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f / 5.0f);
  EXPECT_FLOAT_EQ(out[2], 3.0f / 5.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  bevel_chisel_h(0, out, 4, din, dout, {1, 4, false});
  EXPECT_FLOAT_EQ(out[0], 5.0f / 5.0f); // (size + 1.5 - 0.5) / ramp, within top
  // An outer distance of -0.5 gives (4 + 1.5 + 0.5) / 5 = 6/5, so the outer ramp may rise above 1.
  EXPECT_FLOAT_EQ(out[1], 6.0f / 5.0f);
  bevel_chisel_h(0, out, 4, din, dout, {2, 4, false});
  // Region 2 starts from half height at the edge: 0.5 outside gives 0.5 - 0.1 = 0.4, and deep
  // inside it levels off at 1.
  EXPECT_FLOAT_EQ(out[0], 0.5f - 0.5f * 0.5f / 2.5f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
}

} // namespace
} // namespace compose::effects
