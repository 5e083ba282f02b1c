#include "compose/color_lookup.hpp"

#include "compose/adjust.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Rgb = std::array<float, 3>;

std::vector<float> identity_grid(std::uint32_t n) {
  std::vector<float> t;
  for (std::uint32_t b = 0; b < n; ++b)
    for (std::uint32_t g = 0; g < n; ++g)
      for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t v : {r, g, b})
          t.push_back(static_cast<float>(v) / static_cast<float>(n - 1));
  return t;
}

std::vector<float> adjusted(const doc::Adjustment &a, std::vector<float> run) {
  compose::apply_adjustment_to_pixels(a, compose::PixelRun::unplaced(run), {}, 3);
  return run;
}

TEST(GradientMap, StopsReverseAndLuma) {
  doc::GradientMap ramp; // black to white
  const auto grey = adjusted(ramp, {0.2f, 0.6f, 0.4f, 1});
  const float luma = 0.3f * 0.2f + 0.59f * 0.6f + 0.11f * 0.4f;
  EXPECT_NEAR(grey[0], luma, 1e-6f);
  EXPECT_EQ(grey[0], grey[2]);
  ramp.reverse = true;
  EXPECT_NEAR(adjusted(ramp, {0.3f, 0.3f, 0.3f, 1})[1], 0.7f, 1e-6f);
  const doc::GradientMap none{{}, false, false};
  EXPECT_NEAR(adjusted(none, {0.2f, 0.6f, 0.4f, 1})[1], luma, 1e-6f);
  // Two stops at one position: a value exactly there takes the first.
  const doc::GradientMap step{
      {{0, {0, 0, 0}}, {0.5f, {1, 0, 0}}, {0.5f, {0, 0, 1}}, {1, {1, 1, 1}}}, false, false};
  const auto at_half = adjusted(step, {0.5f, 0.5f, 0.5f, 1});
  EXPECT_NEAR(at_half[0], 1, 1e-5f);
  EXPECT_NEAR(at_half[2], 0, 1e-5f);
}

TEST(ColorLookup, IdentityGridAndRejectedTables) {
  const auto grid = identity_grid(5);
  for (bool tetra : {false, true})
    for (const Rgb c :
         {Rgb{0, 0, 0}, Rgb{1, 1, 1}, Rgb{0.13f, 0.77f, 0.5f}, Rgb{0.9f, 0.1f, 0.3f}}) {
      const Rgb out = compose::adjust::lut3d_sample(grid, 5, c, tetra);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], c[k], 1e-5f) << tetra;
    }
  const std::vector<float> px{0.3f, 0.6f, 0.9f, 1};
  doc::ColorLookup too_short{
      "", std::make_shared<const std::vector<float>>(grid.begin(), grid.end() - 1), 5, false,
      false};
  EXPECT_EQ(adjusted(too_short, px), px);
  doc::ColorLookup size_one{"", std::make_shared<const std::vector<float>>(3, 0.5f), 1, false,
                            false};
  EXPECT_EQ(adjusted(size_one, px), px);
}

TEST(ColorLookup, TetrahedralUsesFourCorners) {
  // A 2-point grid whose only non-zero corner is the all-high one: trilinear gives the product
  // of the fractions, tetrahedral the smallest fraction.
  std::vector<float> t(24, 0);
  t[21] = t[22] = t[23] = 1;
  const Rgb c{0.8f, 0.5f, 0.25f};
  EXPECT_NEAR(compose::adjust::lut3d_sample(t, 2, c, false)[0], 0.8f * 0.5f * 0.25f, 1e-6f);
  EXPECT_NEAR(compose::adjust::lut3d_sample(t, 2, c, true)[0], 0.25f, 1e-6f);
}

} // namespace
