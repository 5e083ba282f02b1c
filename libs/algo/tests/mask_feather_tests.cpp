/*
 * Checks the Gaussian blur behind mask feathering against kernels summed directly in the tests. A
 * plan is made from sigma, the kernel radius and the line length, and holds either a direct or a
 * cosine method; the line and strip functions then run that plan. Values beyond the ends count as
 * zero, which is why results fall off towards borders.
 */
#include "algo/mask_smooth.hpp"
#include "algo/selection_blur.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SelectionBlur, PlansAndLines) {
  const algo::SelectionBlurPlan one = algo::selection_blur_plan(1, 3, 1);
  std::vector<float> out(1);
  algo::selection_blur_line(one, std::vector<float>{1.0f}, out);
  // With a line of one sample only the centre tap lands on data. It weighs 1 / (1 + 2 (e^-0.5 +
  // e^-2 + e^-4.5)) = 1 / 2.506.
  EXPECT_NEAR(out[0], 0.39905f, 1e-5);
  EXPECT_TRUE(
      std::holds_alternative<algo::SelectionBlurDirect>(algo::selection_blur_plan(4, 12, 100)));
  // Radius 12 still gave the direct method; radius 13 is already on the cosine side.
  EXPECT_TRUE(std::holds_alternative<algo::SelectionBlurCosine>(
      algo::selection_blur_plan(13 / 3.0, 13, 100)));
  // Cosine: ones stay exactly one inside, zeros stay zero, and the sums track a direct kernel.
  const auto cos = algo::selection_blur_plan(20, 60, 400);
  ASSERT_TRUE(std::holds_alternative<algo::SelectionBlurCosine>(cos));
  std::vector<float> ones(400, 1.0f), res(400);
  algo::selection_blur_line(cos, ones, res);
  EXPECT_EQ(res[200], 1.0f);
  // At the end of the line about half the kernel lies outside, so roughly 0.51 is left.
  EXPECT_LT(res[0], 0.6f);
  std::vector<float> zeros(400, 0.0f);
  algo::selection_blur_line(cos, zeros, res);
  EXPECT_THAT(res, ::testing::Each(0.0f));
  std::vector<float> step(400, 0.0f);
  for (std::size_t i = 150; i < 250; ++i)
    step[i] = 1.0f;
  algo::selection_blur_line(cos, step, res);
  double s = 1;
  // The divisor 800 is 2 sigma squared for sigma 20, and s normalises the truncated kernel to a
  // sum of 1.
  for (int j = 1; j <= 60; ++j)
    s += 2 * std::exp(-j * j / 800.0);
  for (std::size_t i = 100; i < 300; i += 7) {
    double want = 0;
    for (int j = -60; j <= 60; ++j) {
      const std::int64_t at = static_cast<std::int64_t>(i) + j;
      if (at >= 0 && at < 400)
        want += step[static_cast<std::size_t>(at)] * std::exp(-j * j / 800.0) / s;
    }
    EXPECT_NEAR(res[i], want, 0.3 / 255) << i;
  }
}

TEST(SelectionBlur, StripMatchesLinesColumnByColumn) {
  const std::size_t wp = 70, rows = 30, h = 50, offset = 10;
  std::vector<float> plane(wp * rows);
  for (std::size_t i = 0; i < plane.size(); ++i)
    plane[i] = (i * 37 % 11) < 5 ? 1.0f : 0.0f;
  // The radii become 6 and 18, one on each side of the switch between direct and cosine, so both
  // methods run through the strip code.
  for (const double sigma : {2.0, 6.0}) {
    const auto g = static_cast<std::size_t>(std::ceil(3 * sigma));
    const auto plan = algo::selection_blur_plan(sigma, g, h);
    for (std::size_t strip = 0; strip < 2; ++strip) {
      const std::vector<float> got =
          algo::selection_blur_strip(plan, h, plane, wp, rows, offset, strip);
      // Strips are 64 columns wide and the last takes the rest: 70 = 64 + 6.
      const std::size_t ws = strip == 0 ? 64 : 6;
      ASSERT_EQ(got.size(), ws * h);
      for (std::size_t c = 0; c < ws; c += 5) {
        // The 30 plane rows sit at 10 to 39 of a 50-sample column; the rest stays zero, as the
        // strip call must treat it.
        std::vector<float> column(h, 0.0f), want(h);
        for (std::size_t r = 0; r < rows; ++r)
          column[offset + r] = plane[r * wp + strip * 64 + c];
        algo::selection_blur_line(plan, column, want);
        for (std::size_t v = 0; v < h; ++v)
          ASSERT_NEAR(got[v * ws + c], want[v], 1e-5) << sigma << " " << c << " " << v;
      }
    }
  }
}

TEST(FeatherMask, CopiesFootprintAndBorders) {
  const std::size_t n = 60;
  std::vector<float> dot(n * n, 0.0f);
  dot[30 * n + 30] = 1.0f;
  // A tiny sigma, a NaN sigma and dimensions that don't match the data each return the input
  // unchanged.
  EXPECT_EQ(algo::feather_mask(dot, n, n, 0.05f), dot);
  EXPECT_EQ(algo::feather_mask(dot, n, n, std::nanf("")), dot);
  EXPECT_EQ(algo::feather_mask(dot, n, n + 1, 3), dot);
  const std::vector<float> soft = algo::feather_mask(dot, n, n, 3);
  EXPECT_GT(soft[30 * n + 39], 0.0f);
  EXPECT_EQ(soft[30 * n + 40], 0.0f); // beyond ceil(3 sigma)
  double total = 0;
  for (const float v : soft)
    total += v;
  EXPECT_NEAR(total, 1.0, 0.01);
  const std::vector<float> ones(n * n, 1.0f);
  const std::vector<float> full = algo::feather_mask(ones, n, n, 2);
  EXPECT_NEAR(full[30 * n + 30], 1.0f, 1e-6);
  // Along the border half the kernel plus half its centre tap is left; at corners its square.
  double s = 1;
  for (int j = 1; j <= 6; ++j)
    s += 2 * std::exp(-j * j / 8.0);
  const double edge = 0.5 + 0.5 / s;
  // Here s is about 5.008, so the border keeps about 0.600 and the corner 0.360. The square
  // follows from blurring rows and columns separately.
  EXPECT_NEAR(full[30 * n], edge, 1e-5);
  EXPECT_NEAR(full[0], edge * edge, 1e-5);
}

} // namespace
