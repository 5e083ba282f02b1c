// Dab rasterisation: the reach of a dab, the hard and soft round falloff, aliased and square
// dabs, against their closed forms.

#include "paint/dab_stamp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

paint::Dab dab_at(double x, double y, float radius) {
  paint::Dab dab;
  dab.x = x;
  dab.y = y;
  dab.radius = radius;
  return dab;
}

// The mask is stored row by row from the top-left corner of r, the same rectangle it was stamped
// with. (x, y) must lie inside r: there is no check, and a negative offset would wrap to a huge
// index.
float mask_at(const std::vector<float> &mask, const geom::IntRect &r, int x, int y) {
  return mask[static_cast<std::size_t>(y - r.y0) * static_cast<std::size_t>(r.width()) +
              static_cast<std::size_t>(x - r.x0)];
}

TEST(DabStamp, BoundsReachTheSoftEdge) {
  paint::BrushSettings brush;
  // The centre is the middle of pixel (100, 50) and the box reaches 13 pixels each way. Its right
  // and bottom edges are exclusive, so 113 is the last column and 114 the bound.
  EXPECT_EQ(paint::dab_bounds(paint::dab_params_from_settings(brush), dab_at(100.5, 50.5, 10)),
            (geom::IntRect{87, 37, 114, 64}));
  brush.hardness = 0;
  const geom::IntRect soft =
      paint::dab_bounds(paint::dab_params_from_settings(brush), dab_at(100.5, 50.5, 10));
  // At hardness 0 the same radius reaches 19 pixels each way, 6 more than the hard dab, because
  // the falloff extends well past the nominal radius.
  EXPECT_EQ(soft.x0, 100 - 19);
  EXPECT_EQ(soft.x1, 100 + 20);
}

TEST(DabStamp, HardRoundDabFallsOffOverItsRim) {
  paint::BrushSettings brush;
  const paint::Dab dab = dab_at(50.5, 50.5, 10);
  const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
  std::vector<float> mask;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, mask);
  EXPECT_FLOAT_EQ(mask_at(mask, r, 50, 50), 1);
  // Pixel 60 is exactly 10 px from the centre, on the rim itself, where the profile has dropped to
  // about 0.365 rather than to zero.
  EXPECT_NEAR(mask_at(mask, r, 60, 50), std::pow(1 - 1.0 / 64, 64), 1e-5);
  // Pixel 63 is the last column inside the box, so the falloff has run out before the mask ends.
  EXPECT_EQ(mask_at(mask, r, 63, 50), 0);
}

TEST(DabStamp, SoftDabReachesHalfStrengthWhereTheProfileSays) {
  paint::BrushSettings brush;
  brush.hardness = 0;
  const paint::Dab dab = dab_at(50.5, 50.5, 10);
  const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
  std::vector<float> mask;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, mask);
  // The falloff width is 6.64 px at hardness 0: q = 1 one width from the centre.
  EXPECT_NEAR(mask_at(mask, r, 50, 50), 1, 1e-6);
  const float one_width = mask_at(mask, r, 57, 50); // 7 px away
  // 7 px is about 1.054 falloff widths, which puts the expected value near 0.326.
  const double q = 7.0 / 6.64;
  EXPECT_NEAR(one_width, std::pow(1 - q * q / 64, 64), 1e-4);
}

TEST(DabStamp, AliasedDabCoversThePixelCentresInsideItsRadius) {
  paint::BrushSettings brush;
  brush.aliased = true;
  // The diameters are 3, 8, 15 and 50, so both the odd and the even snapping rule are exercised.
  for (const float radius : {1.5f, 4.0f, 7.5f, 25.0f}) {
    const paint::Dab dab = dab_at(100.3, 100.7, radius);
    const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
    std::vector<float> mask;
    paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, mask);
    // The centre snaps to a pixel centre for an odd diameter, to a corner for an even one.
    const long diameter = std::lround(2.0 * radius);
    // For the centre (100.3, 100.7) the containing pixel's middle is (100.5, 100.5) and the
    // nearest corner is (100, 101), which is why x and y differ only in the even case.
    const double cx = diameter % 2 ? 100.5 : 100.0;
    const double cy = diameter % 2 ? 100.5 : 101.0;
    int expected = 0, covered = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        expected += std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius;
        // An aliased dab has no partial coverage, so a pixel counts only when it is exactly 1.
        covered += mask_at(mask, r, x, y) == 1.0f;
      }
    EXPECT_EQ(covered, expected) << radius;
    // The area of the circle is a second check that does not depend on the snapped centre. The
    // tolerance grows with the radius because the miscounted pixels lie along the rim: radius 4
    // allows about 50.3 plus or minus 16.
    EXPECT_NEAR(covered, M_PI * radius * radius, 4 * radius) << radius;
  }
}

TEST(DabStamp, SquareDabCoversItsSquareWhateverTheAngle) {
  paint::BrushSettings brush;
  brush.aliased = true;
  brush.square = true;
  paint::Dab dab = dab_at(10.5, 10.5, 2);
  // The square tip must ignore both of these values; turning or flattening the square would change
  // the count below.
  dab.angle = 0.7f;
  dab.roundness = 0.3f;
  const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
  std::vector<float> mask;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, mask);
  int covered = 0;
  for (const float v : mask)
    covered += v > 0;
  EXPECT_EQ(covered, 16); // centre on a corner (even diameter): 4 x 4 pixels
}

TEST(DabStamp, FlowScalesTheMask) {
  paint::BrushSettings brush;
  paint::Dab dab = dab_at(20.5, 20.5, 5);
  dab.flow = 0.25f;
  const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
  std::vector<float> mask;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, mask);
  // The centre of a hard dab is 1 before flow is applied, so the value read here is the flow
  // itself.
  EXPECT_FLOAT_EQ(mask_at(mask, r, 20, 20), 0.25f);
}

} // namespace

namespace {

TEST(DabStamp, TheAxisAlignedFastPathMatchesTheRotatedGeneralPath) {
  // A round dab is the same at any angle; angle 0 takes the row-by-row path, others do not.
  for (const bool aliased : {false, true})
    for (const float hardness : {0.0f, 0.5f, 1.0f})
      for (const float radius : {2.0f, 7.3f, 30.0f}) {
        paint::BrushSettings brush;
        brush.aliased = aliased;
        brush.hardness = hardness;
        paint::Dab straight = dab_at(40.3, 40.6, radius);
        straight.flow = 0.7f;
        paint::Dab turned = straight;
        // Half a turn maps the dab onto itself while still giving a nonzero angle, which forces
        // the general path.
        turned.angle = 3.14159265f;
        // Both masks use the straight dab's bounds, so equal indices mean the same pixel.
        const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), straight);
        std::vector<float> a, b;
        paint::stamp_dab(paint::dab_params_from_settings(brush), straight, r, a);
        paint::stamp_dab(paint::dab_params_from_settings(brush), turned, r, b);
        ASSERT_EQ(a.size(), b.size());
        // Aliased masks must agree exactly, since a pixel is either in or out; soft ones may
        // differ by the rounding of the rotation.
        for (std::size_t i = 0; i < a.size(); ++i)
          ASSERT_NEAR(a[i], b[i], aliased ? 0.0 : 2e-5) << aliased << hardness << radius << i;
      }
}

} // namespace

namespace {

// The sample count is not checked against w * h, which lets a test build a mismatched tile on
// purpose.
paint::GrayTile sampled_tile(std::uint32_t w, std::uint32_t h, std::vector<std::uint16_t> s) {
  return {w, h, std::make_shared<const std::vector<std::uint16_t>>(std::move(s))};
}

TEST(DabStamp, MipChainHalvesDownToOnePixel) {
  const paint::TipMips mips =
      paint::tip_mip_chain(sampled_tile(3, 3, {0, 0, 65535, 0, 0, 65535, 0, 0, 13107}));
  // Odd sizes round up when halved, so the sides go 3, 2, 1. Blocks at the right and bottom edges
  // average only the samples that exist.
  ASSERT_EQ(mips.size(), 3u);
  EXPECT_EQ(mips[1].width, 2u);
  EXPECT_EQ(mips[2].width, 1u);
  EXPECT_FLOAT_EQ(mips[1].values[3], 0.2f); // (1, 1): level-0 (2, 2) alone
  EXPECT_FLOAT_EQ(mips[1].values[1], 1.0f); // (1, 0): the mean of (2, 0) and (2, 1)
}

TEST(DabStamp, SampledTipsReachTheirCornersAndCoverTheirSquare) {
  paint::BrushSettings brush;
  brush.tip_image = sampled_tile(4, 4, std::vector<std::uint16_t>(16, 65535));
  const paint::DabParams params = paint::dab_params_from_settings(brush);
  ASSERT_TRUE(params.tip);
  const paint::Dab dab = dab_at(100.5, 50.5, 10);
  const geom::IntRect r = paint::dab_bounds(params, dab);
  EXPECT_EQ(r.x1 - 100, 17); // reach 14.142135: g = 16
  std::vector<float> mask;
  paint::stamp_dab(params, dab, r, mask);
  EXPECT_FLOAT_EQ(mask_at(mask, r, 100, 50), 1.0f);
  // 7 px is 1.4 texels from the centre, still inside the outermost texel centre at 1.5, so the
  // corner stays full. 8 px is 1.6 texels, which is where the 0.1 below comes from.
  EXPECT_FLOAT_EQ(mask_at(mask, r, 93, 43), 1.0f);
  // Two texels per ten pixels: the edge pixel is 0.1 texel outside and reads 0.9.
  EXPECT_FLOAT_EQ(mask_at(mask, r, 92, 50), 0.9f);
  // 13 px is 2.6 texels, more than one texel beyond the last texel centre, so interpolation has
  // reached zero although the box extends further.
  EXPECT_EQ(mask_at(mask, r, 113, 50), 0.0f);
  // A tile of the wrong size falls back to the round tip.
  brush.tip_image = sampled_tile(4, 4, std::vector<std::uint16_t>(15, 65535));
  EXPECT_FALSE(paint::dab_params_from_settings(brush).tip);
}

} // namespace

namespace {

TEST(DabStamp, NoiseRoughensOnlyTheSoftRim) {
  paint::BrushSettings brush;
  brush.hardness = 0.5f;
  const paint::Dab dab = dab_at(30.2, 30.7, 12);
  const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
  std::vector<float> smooth, grainy;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, smooth);
  brush.noise = true;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, grainy);
  int changed = 0;
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    // Full and empty pixels must come through bit for bit; noise may alter only the values in
    // between.
    if (smooth[i] == 1.0f || smooth[i] == 0.0f) {
      ASSERT_EQ(grainy[i], smooth[i]) << i;
    }
    changed += grainy[i] != smooth[i];
  }
  // Without this the test would also pass if the noise setting did nothing.
  EXPECT_GT(changed, 0);
}

} // namespace
